#include "desktop/CommandLineOptions.h"

#include <QCommandLineParser>
#include <map>
#include <vector>

namespace tessaly {

CommandLineReading readCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Only "--name" options: a single dash never bundles letters into several options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option written after the address belongs to the command line, as the address does.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    std::vector<QCommandLineOption> options;
    for (const ProgramOption& o : kProgramOptions) {
        QCommandLineOption option(QString::fromStdString(o.name));
        if (o.takesValue) option.setValueName("VALUE");
        options.push_back(option);
        parser.addOption(option);
    }

    CommandLineReading reading;
    // QCommandLineParser has no option whose value may be left out: "--name=value" of such an
    // option is taken here, among the leading options, and the parser sees "--name" alone.
    QStringList forParser;
    std::map<std::string, std::string> optionalValues;
    bool inOptions = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The command line starts at the first argument that is no option ("-" alone is none); the
        // parser is handed a "--" there, so a later "--" stays part of the command line.
        if (inOptions && (a == QLatin1String("--") || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-')))) {
            inOptions = false;
            if (a != QLatin1String("--")) forParser << QStringLiteral("--");
        }
        if (inOptions) {
            for (const ProgramOption& o : kProgramOptions) {
                const QString prefix = "--" + QString::fromStdString(o.name);
                if (o.optionalValue && a.startsWith(prefix + "=")) {
                    optionalValues[o.name] = a.mid(prefix.size() + 1).toStdString();
                    forParser << prefix;
                    goto next;
                }
                // A value given with a blank is that option's, not the start of the command line.
                if (o.takesValue && a == prefix && i + 1 < arguments.size()) {
                    forParser << a << arguments[i + 1];
                    ++i;
                    goto next;
                }
            }
        }
        forParser << a;
    next:;
    }
    // The parser expects the program's name first.
    if (!parser.parse(QStringList{QStringLiteral("tessaly")} + forParser)) {
        reading.error = parser.errorText().toStdString();
        return reading;
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!parser.isSet(options[i])) continue;
        const ProgramOption& o = kProgramOptions[i];
        reading.arguments.options[o.name] = o.takesValue      ? parser.value(options[i]).toStdString()
                                            : o.optionalValue ? optionalValues[o.name]
                                                              : std::string();
    }
    reading.arguments.commandLine = parser.positionalArguments().join(QLatin1Char(' ')).toStdString();
    return reading;
}

}  // namespace tessaly
