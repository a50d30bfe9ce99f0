#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace kestro {

// The attention hooks in Claude Code's settings file (~/.claude/settings.json):
// six entries that call the hook script, added and taken out again without
// touching the rest of the user's settings. The file is shared with Claude
// Code and the user's editor, so every write is whole and atomic, goes
// through a symbolic link to its target, keeps the target's permission bits
// and starts again when the file changed between our read and our replace.
namespace HookSettings {

// Any occurrence of this text marks our hooks: in the whole file when
// checking whether they are installed, in a hook's "command" when removing.
inline constexpr char kMarker[] = "claude-attention.sh";

struct UninstallResult {
    enum class Kind { restored, removed, notInstalled, failed };
    Kind kind = Kind::notInstalled;
    // The text for the user when the removal failed.
    QString message;
    bool operator==(const UninstallResult&) const = default;
};

// ~/.claude/settings.json of the current home folder.
QString settingsFile();
// The one-time backup beside it: settings.json.kestro-backup.
QString backupFile(const QString& settingsFile);

// The command of one hook entry: the script path single-quoted for the
// shell, a space, the argument.
QString command(const QString& script, const QString& argument);

// Whether the file's text contains the marker; false when it cannot be read.
bool isInstalled(const QString& path);
// The settings with our six entries appended (nothing is de-duplicated).
QJsonObject adding(QJsonObject settings, const QString& script);
// Adds the entries to the file, backing it up first when no backup exists.
// True only when it wrote the file.
bool install(const QString& path, const QString& script);
// The settings without any hook whose command contains the marker; groups
// and events left empty are dropped.
QJsonObject removing(QJsonObject settings);
// Takes our hooks out of the file, putting the backup back in place when
// that gives exactly the settings from before.
UninstallResult uninstall(const QString& path);

// Pretty-printed, keys sorted, slashes as they are.
QByteArray serialize(const QJsonObject& settings);

// Called just before each replace of the settings file; tests use it to
// change the file under our feet. Empty by default.
void setBeforeReplace(std::function<void()> hook);

} // namespace HookSettings
} // namespace kestro
