"""bash completes halvix, velmar and pelvor: each case types a command line
into a bash that has loaded the completion file, calls the function that
`complete -p` names for the command the way bash does, and reads what it
offers."""
import os
import shlex
import shutil
import tempfile
import unittest

from dist_support import BUILD, PROGRAMS, SOURCE, main, run

# (command line up to the cursor, words that must be offered, words that must not)
CASES = [
    ("halvix pr", {"prf", "prefix"}, {"mouse"}),
    ("halvix ", {"desktop", "mouse", "prf", "screenshot", "sem", "serial", "status"}, set()),
    ("halvix mouse ", {"move", "click", "scroll", "status"}, {"init"}),
    ("halvix mouse click ", {"1", "2"}, {"move"}),
    ("halvix mouse scroll ", {"up", "down", "left", "right"}, set()),
    ("halvix desktop --slot 1 ", {"pointer", "status"}, set()),
    ("halvix prefix ", {"path", "init"}, set()),
    ("halvix help pr", {"prf", "prefix"}, {"help"}),
    ("halvix status ", {"--wait"}, set()),
    ("halvix prf ", {"list", "get", "set", "delete"}, set()),
    ("halvix prf get ", {"Velmar", "Other"}, set()),
    ("halvix prf get Velmar ", {"Func", "Source"}, {"Velmar"}),
    ("halvix prf --file C:\\\\X.INI set ", set(), {"list"}),
    ("halvix sem post ", {"'\\SEM32\\PELVOR\\MAIN'"}, set()),
    ("velmar ", {"-h", "-q", "-i", "--help", "--version"}, set()),
    ("velmar -h /C", {"/C0", "/C1"}, {"/Q"}),
    ("pelvor /", {"/x", "/r:", "/d:", "/a:d", "/s:"}, set()),
    # bash breaks words at the colon: only what follows it is offered.
    ("pelvor /d:E", {"E:"}, {"/d:E:"}),
]

SCRIPT = r"""
for file in "$COMPLETIONS"/*; do source "$file"; done
line=$LINE
read -r -a COMP_WORDS <<< "$line"
[[ $line == *" " ]] && COMP_WORDS+=("")
if [[ $COMP_WORDBREAKS == *:* && ${COMP_WORDS[-1]} == *:* ]]; then
    # bash's own split of a word at a colon
    last=${COMP_WORDS[-1]}
    unset 'COMP_WORDS[-1]'
    COMP_WORDS+=("${last%%:*}" ":" "${last#*:}")
fi
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="hx-complete-")
        os.chmod(cls.prefix, 0o700)
        cls.env = dict(os.environ, HALVIX_PREFIX=cls.prefix,
                       COMPLETIONS=os.path.join(SOURCE, "dist", "completions"),
                       PATH=os.path.dirname(PROGRAMS["halvix"]) + os.pathsep + os.environ["PATH"])
        for app, key in (("Velmar", "Func"), ("Velmar", "Source"), ("Other", "Key")):
            done = run([PROGRAMS["halvix"], "prf", "set", app, key, "1"], env=cls.env)
            assert done.returncode == 0, done.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def offered(self, line):
        done = run(["bash", "--norc", "--noprofile", "-c", SCRIPT], env=dict(self.env, LINE=line))
        self.assertEqual(done.stderr, "", f"bash on {line!r}")
        return set(filter(None, done.stdout.split("\n")))

    def test_table(self):
        for line, wanted, unwanted in CASES:
            with self.subTest(line=line):
                offered = self.offered(line)
                self.assertTrue(wanted <= offered, f"{line!r}: offered {sorted(offered)}, wanted {sorted(wanted)}")
                self.assertFalse(unwanted & offered, f"{line!r}: offered {sorted(offered)}")

    def test_pelvor_completes_a_response_file_after_the_colon(self):
        with tempfile.TemporaryDirectory(prefix="hx-complete-") as here:
            open(os.path.join(here, "answers.rsp"), "w").close()
            done = run(["bash", "--norc", "--noprofile", "-c", "cd " + shlex.quote(here) + "\n" + SCRIPT],
                       env=dict(self.env, LINE="pelvor /x /r:ans"))
            self.assertEqual(done.stdout.split(), ["answers.rsp"])


if __name__ == "__main__":
    main()
