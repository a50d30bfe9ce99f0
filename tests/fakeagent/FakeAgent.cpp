// fake-claude: stands in for the agent in tests.
//
//   fake-claude --fake-script SCRIPT --fake-record RECORD [anything else...]
//
// Everything it is given is appended to RECORD as JSON lines, flushed at
// once so a test can read it while the agent runs:
//   {"argv": [...]}           the arguments other than the two --fake-* options
//   {"env": {...}}            the whole environment
//   {"cwd": "..."}            the working folder
//   {"stdin": "line"}         every input line, as it arrives
//   {"eof": true}             when the input ends
// SCRIPT holds one JSON object per line, run in order:
//   {"out": "text"}           writes text and a line feed to standard output;
//                             "{{id}}" is replaced by the request_id of the
//                             input line last matched by "expect"
//   {"err": "text"}           the same on standard error
//   {"sleep": ms}
//   {"expect": "text"}        waits (up to 30 s) for an input line containing text
//   {"ignoreTerm": true}      from now on SIGTERM is ignored
//   {"exit": code}            exits at once with that status
//   {"closeOut": true}        closes standard output
// When the script ends, it waits for the end of its input and exits 0.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::deque<std::string> g_lines;
bool g_eof = false;
std::FILE* g_record = nullptr;

void record(const QJsonObject& entry) {
    std::lock_guard lock(g_mutex);
    if (!g_record)
        return;
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), g_record);
    std::fflush(g_record);
}

void readInput() {
    std::string line;
    while (std::getline(std::cin, line)) {
        record({{"stdin", QString::fromStdString(line)}});
        std::lock_guard lock(g_mutex);
        g_lines.push_back(line);
        g_changed.notify_all();
    }
    record({{"eof", true}});
    std::lock_guard lock(g_mutex);
    g_eof = true;
    g_changed.notify_all();
}

void writeLine(std::FILE* stream, QString text, const QString& id) {
    text.replace(QStringLiteral("{{id}}"), id);
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    QString scriptPath;
    QString recordPath;
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--fake-script") && i + 1 < argc)
            scriptPath = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--fake-record") && i + 1 < argc)
            recordPath = QString::fromLocal8Bit(argv[++i]);
        else
            arguments.append(a);
    }
    if (!recordPath.isEmpty())
        g_record = std::fopen(QFile::encodeName(recordPath).constData(), "a");

    record({{"argv", arguments}});
    QJsonObject env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        env.insert(key, system.value(key));
    record({{"env", env}});
    char cwd[4096] = {};
    record({{"cwd", QString::fromLocal8Bit(::getcwd(cwd, sizeof cwd) ? cwd : "")}});

    std::thread(readInput).detach();

    QList<QJsonObject> steps;
    QFile script(scriptPath);
    if (!scriptPath.isEmpty() && script.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : script.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                steps.append(QJsonDocument::fromJson(line).object());
    }

    QString lastId;
    for (const QJsonObject& step : steps) {
        if (step.contains("out")) {
            writeLine(stdout, step.value("out").toString(), lastId);
        } else if (step.contains("err")) {
            writeLine(stderr, step.value("err").toString(), lastId);
        } else if (step.contains("sleep")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.value("sleep").toInt()));
        } else if (step.contains("expect")) {
            const std::string wanted = step.value("expect").toString().toStdString();
            std::unique_lock lock(g_mutex);
            bool found = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!found) {
                while (!g_lines.empty()) {
                    const std::string line = g_lines.front();
                    g_lines.pop_front();
                    if (line.find(wanted) != std::string::npos) {
                        found = true;
                        lastId = QJsonDocument::fromJson(QByteArray::fromStdString(line))
                                     .object()
                                     .value("request_id")
                                     .toString();
                        break;
                    }
                }
                if (found || g_eof || g_changed.wait_until(lock, deadline) == std::cv_status::timeout)
                    break;
            }
            if (!found)
                return 3;
        } else if (step.contains("ignoreTerm")) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (step.contains("exit")) {
            std::fflush(stdout);
            std::_Exit(step.value("exit").toInt());
        } else if (step.contains("closeOut")) {
            std::fclose(stdout);
        }
    }

    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_eof; });
    return 0;
}
