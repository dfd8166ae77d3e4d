/*
 * Answers registry lookups from an INI-style file. Each openKey normalises the key path and reads
 * that path's section from the file afresh. For the system information key, a missing program
 * value is filled in from the search paths. The resulting map is wrapped in a key that hands
 * values back as NUL-terminated UTF-8 text.
 */
#include "desktop/DesktopRegistry.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>

namespace tessaly {
namespace {

using Values = QMap<QString, QString>;  // lower-case value name -> text

QString normalizedKeyPath(QString path) {
    path = path.trimmed();
    const QString rootPrefix = "hkey_local_machine\\";
    if (path.toLower().startsWith(rootPrefix)) path = path.mid(rootPrefix.size());
    while (path.endsWith('\\')) path.chop(1);
    return path.toLower();
}

// The values the file gives the key, or nothing when the file has no section for it.
std::optional<Values> readSection(const QString& file, const QString& keyPath) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&f);
    // Stays empty until a matching header is seen, so a file without the section gives no key
    // rather than an empty one.
    std::optional<Values> found;
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            inSection = normalizedKeyPath(line.mid(1, line.size() - 2)) == keyPath;
            // Several sections with the same normalised path fill one map, and a later line for a
            // name overwrites an earlier one.
            if (inSection && !found) found = Values{};
            continue;
        }
        // eq > 0 skips lines without "=" and lines with nothing before it.
        const int eq = line.indexOf('=');
        if (inSection && eq > 0) (*found)[line.left(eq).trimmed().toLower()] = line.mid(eq + 1).trimmed();
    }
    return found;
}

class DesktopRegistryKey : public RegistryKey {
public:
    explicit DesktopRegistryKey(Values values) : m_values(std::move(values)) {}

    std::optional<RegistryData> queryValue(const std::string& name, std::size_t bufferSize) override {
        auto it = m_values.constFind(QString::fromStdString(name).toLower());
        if (it == m_values.constEnd()) return std::nullopt;
        const QByteArray text = it->toUtf8();
        // The text is UTF-8 plus one NUL byte, so "abc" needs 4 bytes; with a bufferSize of 3 the
        // value is reported as absent.
        RegistryData data{REG_SZ, {text.begin(), text.end()}};
        data.bytes.push_back(0);
        if (data.bytes.size() > bufferSize) return std::nullopt;
        return data;
    }

private:
    Values m_values;
};

}  // namespace

const QStringList DesktopRegistry::kSystemInfoPrograms = {"hardinfo2", "hardinfo", "kinfocenter"};

DesktopRegistry::DesktopRegistry(QString file, QStringList searchPaths)
    : m_file(std::move(file)), m_searchPaths(std::move(searchPaths)) {}

QString DesktopRegistry::defaultFile() {
    const QString overridden = qEnvironmentVariable(kFileEnv);
    if (!overridden.isEmpty()) return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillet/registry.ini";
}

std::unique_ptr<RegistryKey> DesktopRegistry::openKey(std::uint32_t root, const std::string& keyPath,
                                                      std::uint32_t /*access*/) {
    if (root != HKEY_LOCAL_MACHINE) return nullptr;
    const QString key = normalizedKeyPath(QString::fromStdString(keyPath));
    std::optional<Values> values = readSection(m_file, key);

    const QString programValue = QString(kSysInfoValue).toLower();
    // A value named in the file wins; otherwise the first program found is used, creating the key
    // when the file had no section.
    if (key == normalizedKeyPath(kSysInfoKey) && !(values && values->contains(programValue))) {
        for (const QString& program : kSystemInfoPrograms) {
            const QString path = QStandardPaths::findExecutable(program, m_searchPaths);
            if (path.isEmpty()) continue;
            if (!values) values = Values{};
            (*values)[programValue] = path;
            break;
        }
    }
    if (!values) return nullptr;
    return std::make_unique<DesktopRegistryKey>(std::move(*values));
}

}  // namespace tessaly
