#pragma once

// Agents waiting in a temporary attention folder, a tracker over it, and a
// window's reveal host that records what it is asked to do.

#include "attention/ClaudeAttention.h"
#include "platform/Appearance.h"
#include "spaces/SpaceStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestro::test {

inline const QDateTime kSince = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The pane key of the n-th agent.
inline const QString kHere = QStringLiteral("/work/here");

inline QString pane(int n) { return QStringLiteral("aaaaaaaa-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

struct WaitingAgents {
    TempHome home;
    QTemporaryDir dir;
    std::unique_ptr<ClaudeAttention> tracker;
    std::optional<QString> windowFolder = kHere;
    QStringList calls;

    WaitingAgents() {
        ClaudeAttention::Environment env;
        env.directory = dir.path();
        env.now = [] { return kSince.addSecs(100); };
        tracker = std::make_unique<ClaudeAttention>(env);
    }
    // Agent n of `project` starts waiting n seconds after kSince.
    void put(int n, const QString& project, const QString& message) {
        QFile f(dir.filePath(pane(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QJsonObject body{{"message", message}};
        f.write(project.toUtf8() + "\n" + QJsonDocument(body).toJson(QJsonDocument::Compact));
        f.flush(); // the date set below is the last change
        f.setFileTime(kSince.addSecs(n), QFileDevice::FileModificationTime);
        f.close();
        tracker->refresh();
    }
    // Agents 1 to `count`, all of the project kHere.
    void putHere(int count) {
        for (int n = 1; n <= count; ++n)
            put(n, kHere, QStringLiteral("Question %1").arg(n));
    }
    void remove(int n) {
        QFile::remove(dir.filePath(pane(n)));
        tracker->refresh();
    }
    static void name(const QString& project, const QString& spaceName) {
        SpaceTheme theme;
        theme.name = spaceName;
        SpaceStore::save(theme, project);
    }
    ClaudeAttention::RevealHost host() {
        ClaudeAttention::RevealHost h;
        h.rootFolder = [this] { return windowFolder; };
        h.revealPane = [this](const QString& key) { calls << "reveal " + key; };
        h.openFolder = [this](const QString& folder) { calls << "open " + folder; };
        h.activate = [this] { calls << "activate"; };
        return h;
    }
};

// Motion reduced (or not) while it lives, as the desktop would ask.
struct ReducedMotion {
    explicit ReducedMotion(bool reduced = true) { Appearance::shared().setPortalValues(std::nullopt, !reduced); }
    ~ReducedMotion() { Appearance::shared().setPortalValues(std::nullopt, std::nullopt); }
};

} // namespace kestro::test
