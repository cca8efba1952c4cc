"""The man pages render without a warning and name every option and command
that the programs' --help names."""
import os
import re
import unittest

from dist_support import BUILD, PROGRAMS, main, require, run

# An option as --help writes it: -x, --long-name, or pelvor's /x and /r:FILE.
OPTION = re.compile(r"(?:^|(?<=[\s\[|(]))(--?[A-Za-z][A-Za-z-]*|/[A-Za-z][A-Za-z]?(?::[A-Za-z]*:?)?)")


def rendered(page):
    # Wide enough that nothing is broken across lines or hyphenated.
    done = run(["man", "--warnings", "-l", os.path.join(BUILD, "man", page + ".1")],
               env=dict(os.environ, MANWIDTH="400", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING=""))
    return done


def help_words(program):
    text = run([PROGRAMS[program], "--help"]).stdout
    words = set(OPTION.findall(text))
    if program == "halvix":
        # Its commands: the first word of each line of the command list.
        for line in text.splitlines():
            first = re.match(r"([a-z][a-z-]*)(?=[\s,]|$)", line)
            if first and not line.startswith("usage:"):
                words.add(first.group(1))
    return text, words


class ManPages(unittest.TestCase):
    def test_each_page_renders_without_warnings(self):
        require("man")
        for page in PROGRAMS:
            with self.subTest(page=page):
                done = rendered(page)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, "", f"man --warnings on {page}.1")
                self.assertIn(page.upper() + "(1)", done.stdout)

    def test_each_page_holds_no_control_character(self):
        # A font escape (backslash f) that went through a string literal on
        # its way in is a form feed: man renders it without a warning and
        # drops it with the font change and the letter after it.
        for page in PROGRAMS:
            with open(os.path.join(BUILD, "man", page + ".1"), encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    bad = [c for c in line.rstrip("\n") if ord(c) < 0x20 and c != "\t"]
                    self.assertFalse(bad, f"{page}.1 line {number}: {line!r}")

    def test_each_page_names_what_help_names(self):
        require("man")
        for page in PROGRAMS:
            text, words = help_words(page)
            self.assertTrue(words, f"no option found in {page} --help:\n{text}")
            page_text = rendered(page).stdout.replace("\u2010", "-").replace("\u2212", "-")
            for word in sorted(words):
                with self.subTest(page=page, word=word):
                    found = re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", page_text)
                    self.assertTrue(found, f"{word} of `{page} --help` is not in {page}(1)")


if __name__ == "__main__":
    main()
