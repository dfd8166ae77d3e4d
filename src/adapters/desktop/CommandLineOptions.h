#pragma once

#include <QStringList>
#include <string>

#include "startup/ProgramArguments.h"

namespace tessaly {

// The program's arguments read with QCommandLineParser: the options of kProgramOptions first,
// "--name=value" or "--name value" for those that take a value; from the first other argument on
// (or after "--") everything is the command line, joined with single blanks.
struct CommandLineReading {
    ProgramArguments arguments;
    // Why the arguments cannot be used (an unknown option, a value missing or not expected);
    // empty when they can.
    std::string error;
};

// `arguments` without the program's own name. Needs no QCoreApplication.
CommandLineReading readCommandLine(const QStringList& arguments);

}  // namespace tessaly
