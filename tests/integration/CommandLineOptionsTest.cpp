#include <gtest/gtest.h>

#include "desktop/CommandLineOptions.h"

// The program's options as QCommandLineParser reads them; no display and no application object.

namespace tessaly {
namespace {

using Options = std::map<std::string, std::string>;

TEST(CommandLineOptions, OptionsComeBeforeTheCommandLine) {
    const struct {
        QStringList args;
        Options options;
        std::string commandLine;
    } cases[] = {
        {{"--devtools=127.0.0.1:9333", "http://host/a b.html", "IV"}, {{"devtools", "127.0.0.1:9333"}},
         "http://host/a b.html IV"},
        // A blank in place of "=": the path is the option's value, not part of the command line.
        {{"--album-db", "/tmp/a b.db", "http://host/ IV"}, {{"album-db", "/tmp/a b.db"}}, "http://host/ IV"},
        {{"--album-db="}, {{"album-db", ""}}, ""},
        {{"--list-pages", "--devtools=/tmp/p/DevToolsActivePort"},
         {{"list-pages", ""}, {"devtools", "/tmp/p/DevToolsActivePort"}}, ""},
        {{"--link-gallery", "http://host/page.html"}, {{"link-gallery", ""}}, "http://host/page.html"},
        // From the first argument that is no option on, everything is the command line.
        {{"http://host/ IV", "--list-pages"}, {}, "http://host/ IV --list-pages"},
        {{"http://host/page.html", "--link-gallery"}, {}, "http://host/page.html --link-gallery"},
        {{"--", "--bogus", "IV"}, {}, "--bogus IV"},
        {{"--version", "--", "http://host/", "IV"}, {{"version", ""}}, "http://host/ IV"},
        {{"http://host/page.html", "IV", ""}, {}, "http://host/page.html IV "},
        {{"-", "--", "p"}, {}, "- -- p"},
        {{"http://host/ IV", "--", "x"}, {}, "http://host/ IV -- x"},
        // A value that may be left out.
        {{"--install-browser-link"}, {{"install-browser-link", ""}}, ""},
        {{"--install-browser-link=all"}, {{"install-browser-link", "all"}}, ""},
        {{}, {}, ""},
    };
    for (const auto& c : cases) {
        const CommandLineReading r = readCommandLine(c.args);
        const std::string args = c.args.join(' ').toStdString();
        EXPECT_EQ(r.error, "") << args;
        EXPECT_EQ(r.arguments.options, c.options) << args;
        EXPECT_EQ(r.arguments.commandLine, c.commandLine) << args;
    }
}

TEST(CommandLineOptions, AWrongOptionIsAnErrorThatNamesIt) {
    const struct {
        QStringList args;
        std::string named;  // the error, naming the option
    } cases[] = {
        {{"--bogus", "http://host/ IV"}, "Unknown option 'bogus'."},
        {{"-x"}, "Unknown option 'x'."},
        {{"--album-db"}, "Missing value after '--album-db'."},
        {{"--devtools"}, "Missing value after '--devtools'."},
        {{"--list-pages=yes"}, "Unexpected value after '--list-pages'."},
    };
    for (const auto& c : cases) {
        const CommandLineReading r = readCommandLine(c.args);
        EXPECT_EQ(r.error, c.named)
            << c.args.join(' ').toStdString() << ": " << r.error;
    }
    EXPECT_NE(programUsage().find("--devtools=ENDPOINT"), std::string::npos);
    EXPECT_NE(programUsage().find("--version"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
