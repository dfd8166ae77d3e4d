/*
 * Checks how program arguments split into leading --name and --name=value options and a command
 * line that joins the remaining arguments with single blanks. Once an argument that is not an
 * option appears, any later option becomes part of the command line. The usage text must name both
 * options.
 */
#include <gtest/gtest.h>

#include "startup/ProgramArguments.h"

namespace tessaly {
namespace {

TEST(ProgramArguments, BrowserOptionsComeBeforeTheCommandLine) {
    const ProgramArguments a = ParseProgramArguments({"--devtools=127.0.0.1:9333", "http://host/a b.html", "IV"});
    EXPECT_EQ(a.value("devtools"), "127.0.0.1:9333");
    EXPECT_EQ(a.commandLine, "http://host/a b.html IV");
    EXPECT_FALSE(a.has("list-pages"));

    const ProgramArguments list = ParseProgramArguments({"--list-pages", "--devtools=/tmp/p/DevToolsActivePort"});
    EXPECT_TRUE(list.has("list-pages"));
    EXPECT_EQ(list.value("devtools"), "/tmp/p/DevToolsActivePort");
    EXPECT_EQ(list.commandLine, "");

    // An option after the address is part of the command line.
    EXPECT_EQ(ParseProgramArguments({"http://host/ IV", "--list-pages"}).commandLine, "http://host/ IV --list-pages");
    EXPECT_NE(ProgramUsage().find("--devtools=ENDPOINT"), std::string::npos);
    EXPECT_NE(ProgramUsage().find("--list-pages"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
