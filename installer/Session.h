// One installer run: its state, its channels and its plan, handed to each
// step of the run.
#pragma once

#include "installer/Console.h"
#include "installer/Log.h"
#include "installer/Messages.h"
#include "installer/Payload.h"
#include "installer/RunState.h"

#include <vector>

namespace pelvor {

struct Session {
    explicit Session(int inputFd = 0)
        : console(inputFd)
    {
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    RunState state;
    Log log;
    Messages messages { log };
    Console console;
    PayloadTable payload = makePayloadTable();
    std::vector<FileEntry> plan;

    Answer ask() { return console.askYesNoQuit(state.responseLetters); }
};

} // namespace pelvor
