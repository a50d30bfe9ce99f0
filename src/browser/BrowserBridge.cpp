#include "browser/BrowserBridge.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Bus.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <mutex>

namespace kestro::BrowserBridge {

namespace {

constexpr char kBrowserScript[] = "kestro-browser";

// The bus name of the application with the script's bundle identifier, as
// Bus::nameFor gives it, and the call that hands it one link as one string.
QByteArray handOver() {
    const QByteArray space = KESTRO_BUNDLE_ID ".space.";
    return "# Hands one link to the application with KESTRO_BUNDLE_ID over the\n"
           "# session bus; fails when no such application answers in time.\n"
           "hand_over() {\n"
           "  case \"$KESTRO_BUNDLE_ID\" in\n"
           "    " + space + "*) name=\"" + space + "s${KESTRO_BUNDLE_ID#" + space + "}\" ;;\n"
           "    *) name=\"$KESTRO_BUNDLE_ID\" ;;\n"
           "  esac\n"
           "  busctl --user --timeout=5 call \"$name\" " + Bus::kObjectPath + " " + Bus::kInterface
        + " Open as 1 \"$1\" >/dev/null 2>&1\n"
           "}\n";
}

// Sets `real` to the desktop's own opener: KESTRO_OPEN when set, else the
// first xdg-open on PATH that is not one of these scripts (ours, or those of
// another installation), else /usr/bin/xdg-open.
QByteArray realOpener() {
    return "real=\"${KESTRO_OPEN-}\"\n"
           "rest=\"$PATH:\"\n"
           "while [ -z \"$real\" ] && [ -n \"$rest\" ]; do\n"
           "  dir=\"${rest%%:*}\"\n"
           "  rest=\"${rest#*:}\"\n"
           "  case \"$dir\" in /*) ;; *) continue ;; esac\n"
           "  if [ \"$dir\" != \"${0%/*}\" ] && [ -f \"$dir/xdg-open\" ] && [ -x \"$dir/xdg-open\" ]; then\n"
           "    case \"$(sed -n 2p \"$dir/xdg-open\" 2>/dev/null)\" in\n"
           "      \"# Installed by Kestro.\"*) ;;\n"
           "      *) real=\"$dir/xdg-open\" ;;\n"
           "    esac\n"
           "  fi\n"
           "done\n"
           "real=\"${real:-/usr/bin/xdg-open}\"\n";
}

QByteArray browserScript() {
    return "#!/bin/sh\n"
           "# Installed by Kestro. Opens web links as tabs in this project's window\n"
           "# and sends anything else to the real opener. The real opener runs\n"
           "# without BROWSER, which names this script.\n"
        + realOpener() + "status=0\n"
        + handOver()
        + "for arg in \"$@\"; do\n"
          "  case \"$arg\" in\n"
          "    [hH][tT][tT][pP]://*|[hH][tT][tT][pP][sS]://*)\n"
          "      if [ -n \"$KESTRO_BUNDLE_ID\" ] && hand_over \"$arg\"; then\n"
          "        continue\n"
          "      fi\n"
          "      ;;\n"
          "  esac\n"
          "  env -u BROWSER \"$real\" \"$arg\" || status=$?\n"
          "done\n"
          "exit \"$status\"\n";
}

QByteArray openScript() {
    return "#!/bin/sh\n"
           "# Installed by Kestro. Opening a web link in a terminal of the app opens\n"
           "# it in this project's window; anything else, such as files or the\n"
           "# options -a, -b, -e, -R, goes to the real opener, which runs without\n"
           "# BROWSER.\n"
        + realOpener() + "if [ -z \"$KESTRO_BUNDLE_ID\" ]; then\n"
           "  exec env -u BROWSER \"$real\" \"$@\"\n"
           "fi\n"
           "web=\n"
           "for arg in \"$@\"; do\n"
           "  case \"$arg\" in\n"
           "    [hH][tT][tT][pP]://*|[hH][tT][tT][pP][sS]://*) web=1 ;;\n"
           "    -u|-g|-j|-F|-n|-W|--background|--hide|--fresh|--new|--wait-apps) ;;\n"
           "    *) exec env -u BROWSER \"$real\" \"$@\" ;;\n"
           "  esac\n"
           "done\n"
           "if [ -z \"$web\" ]; then\n"
           "  exec env -u BROWSER \"$real\" \"$@\"\n"
           "fi\n"
           "for arg in \"$@\"; do\n"
           "  shift\n"
           "  case \"$arg\" in\n"
           "    [hH][tT][tT][pP]://*|[hH][tT][tT][pP][sS]://*) set -- \"$@\" \"$arg\" ;;\n"
           "  esac\n"
           "done\n"
           "exec \"${0%/*}/kestro-browser\" \"$@\"\n";
}

// Runs the user's own start-up file `name` with ZDOTDIR as the user has it,
// then points zsh back at our folder for its next start-up file.
QByteArray sourcing(const QByteArray& name) {
    return "# Installed by Kestro: runs your own " + name + ".\n"
           "ZDOTDIR=$KESTRO_USER_ZDOTDIR\n"
           "if [[ -f \"$ZDOTDIR/" + name + "\" ]]; then builtin source \"$ZDOTDIR/" + name + "\"; fi\n"
           "KESTRO_USER_ZDOTDIR=$ZDOTDIR\n"
           "ZDOTDIR=$kestro_zdotdir\n";
}

// Puts KESTRO_BIN first on PATH and nowhere else, dropping empty entries:
// plain sh, for bash and for the shells that read ENV.
QByteArray binFirst() {
    return "if [ -n \"${KESTRO_BIN-}\" ]; then\n"
           "  kestro_rest=\"$PATH:\"\n"
           "  PATH=\"$KESTRO_BIN\"\n"
           "  while [ -n \"$kestro_rest\" ]; do\n"
           "    kestro_entry=\"${kestro_rest%%:*}\"\n"
           "    kestro_rest=\"${kestro_rest#*:}\"\n"
           "    if [ -n \"$kestro_entry\" ] && [ \"$kestro_entry\" != \"$KESTRO_BIN\" ]; then\n"
           "      PATH=\"$PATH:$kestro_entry\"\n"
           "    fi\n"
           "  done\n"
           "  unset kestro_rest kestro_entry\n"
           "  export PATH\n"
           "fi\n";
}

// A pane's bash starts as an interactive shell with this file in place of
// ~/.bashrc: it reads what a login shell reads, then puts the bin folder
// first, after /etc/profile has set PATH anew.
QByteArray bashStartUp() {
    return "# Installed by Kestro: a terminal pane's bash reads the files a login\n"
           "# shell reads, then puts Kestro's bin folder first on PATH.\n"
           "logout() { builtin exit \"$@\"; }\n"
           "if [ -r /etc/profile ]; then . /etc/profile; fi\n"
           "if [ -r ~/.bash_profile ]; then . ~/.bash_profile\n"
           "elif [ -r ~/.bash_login ]; then . ~/.bash_login\n"
           "elif [ -r ~/.profile ]; then . ~/.profile\n"
           "fi\n"
        + binFirst();
}

// The file ENV names for the other POSIX shells, which read it after their
// login files: it gives back the user's own ENV (and runs its file, or, for
// mksh without one, the ~/.mkshrc it reads then), then puts the bin folder
// first.
QByteArray envStartUp() {
    return "# Installed by Kestro: runs the file your own ENV names, then puts\n"
           "# Kestro's bin folder first on PATH.\n"
           "if [ -n \"${KESTRO_USER_ENV-}\" ]; then\n"
           "  ENV=\"$KESTRO_USER_ENV\"\n"
           "  export ENV\n"
           "else\n"
           "  unset ENV\n"
           "fi\n"
           "unset KESTRO_USER_ENV\n"
           "if [ -n \"${ENV-}\" ]; then\n"
           "  if [ -r \"$ENV\" ]; then . \"$ENV\"; fi\n"
           "else\n"
           "  case \"${KSH_VERSION-}\" in\n"
           "    *\"MIRBSD KSH\"*|*\"LEGACY KSH\"*) if [ -r \"$HOME/.mkshrc\" ]; then . \"$HOME/.mkshrc\"; fi ;;\n"
           "  esac\n"
           "fi\n"
        + binFirst();
}

bool isBash(const QString& shell) { return QFileInfo(shell).fileName() == QLatin1String("bash"); }

// The POSIX shells that read the file ENV names when they run interactively.
bool readsEnv(const QString& shell) {
    static const QStringList names = {
        QStringLiteral("sh"),   QStringLiteral("dash"), QStringLiteral("ash"),  QStringLiteral("ksh"),
        QStringLiteral("ksh93"), QStringLiteral("mksh"), QStringLiteral("lksh"), QStringLiteral("pdksh"),
        QStringLiteral("oksh"), QStringLiteral("yash"), QStringLiteral("posh"),
    };
    return names.contains(QFileInfo(shell).fileName());
}

void write(const QByteArray& text, const QString& path, bool executable) {
    QDir().mkpath(QFileInfo(path).path());
    if (!RegularFile::holdsExactly(path, text))
        (void)AtomicFile::write(path, text, executable ? 0755 : 0644);
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QString bundleIdentifier() {
    const Bundle& bundle = Bundle::main();
    if (bundle.isValid() && bundle.path().endsWith(QStringLiteral(".app")) && !bundle.identifier().isEmpty())
        return bundle.identifier();
    return {};
}

} // namespace

QString bin() { return Paths::supportFolder() + QStringLiteral("/bin"); }

QString zshDirectory() { return Paths::supportFolder() + QStringLiteral("/zsh"); }

QString shDirectory() { return Paths::supportFolder() + QStringLiteral("/sh"); }

QMap<QString, QByteArray> scripts() {
    return {{QString::fromLatin1(kBrowserScript), browserScript()},
            {QStringLiteral("open"), openScript()},
            {QStringLiteral("xdg-open"), openScript()}};
}

QMap<QString, QByteArray> zshSources() {
    return {
        {QStringLiteral(".zshenv"),
         "kestro_finish() {\n"
         "  builtin unfunction kestro_finish\n"
         "  if [[ -n $KESTRO_BIN ]]; then\n"
         "    path=(\"$KESTRO_BIN\" ${path:#$KESTRO_BIN})\n"
         "  fi\n"
         "  if [[ \"$KESTRO_USER_ZDOTDIR\" == \"$HOME\" ]]; then\n"
         "    builtin unset ZDOTDIR\n"
         "  else\n"
         "    builtin export ZDOTDIR=\"$KESTRO_USER_ZDOTDIR\"\n"
         "  fi\n"
         "  builtin unset kestro_zdotdir KESTRO_USER_ZDOTDIR\n"
         "}\n"
         "kestro_zdotdir=$ZDOTDIR\n"
             + sourcing(".zshenv") + "[[ -o login || -o interactive ]] || kestro_finish\n"},
        {QStringLiteral(".zprofile"), sourcing(".zprofile")},
        {QStringLiteral(".zshrc"),
         "[[ \"$HISTFILE\" == \"$kestro_zdotdir/.zsh_history\" ]] && HISTFILE=\"$KESTRO_USER_ZDOTDIR/.zsh_history\"\n"
             + sourcing(".zshrc") + "[[ -o login ]] || kestro_finish\n"},
        {QStringLiteral(".zlogin"), sourcing(".zlogin") + "kestro_finish\n"},
    };
}

QMap<QString, QByteArray> shSources() {
    return {{QStringLiteral("bashrc"), bashStartUp()}, {QStringLiteral("env"), envStartUp()}};
}

void install(const QString& binFolder, const QString& zshFolder, const QString& shFolder) {
    const auto texts = scripts();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        write(it.value(), binFolder + u'/' + it.key(), true);
    const auto writeAll = [](const QMap<QString, QByteArray>& sources, const QString& folder) {
        if (folder.isEmpty())
            return;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it)
            write(it.value(), folder + u'/' + it.key(), false);
    };
    writeAll(zshSources(), zshFolder);
    writeAll(shSources(), shFolder);
}

void configure(QMap<QString, QString>& environment, const QString& shell) {
    const QString folder = bin();
    const bool haveFolder = Paths::ensureFolder(folder, 0700) && QFileInfo(folder).isDir();
    if (haveFolder) {
        // Once per process: a file edited by hand is put back by the next
        // process, not under a shell that runs. (Once per folder, in fact,
        // which is the same but where the home folder changes, as in tests.)
        static std::mutex mutex;
        static QSet<QString> installed;
        const std::lock_guard lock(mutex);
        if (!installed.contains(folder)) {
            installed.insert(folder);
            install(folder, zshDirectory(), shDirectory());
        }
    }

    if (const QString identifier = bundleIdentifier(); !identifier.isEmpty())
        environment.insert(QStringLiteral("KESTRO_BUNDLE_ID"), identifier);
    else
        environment.remove(QStringLiteral("KESTRO_BUNDLE_ID"));

    if (!haveFolder) {
        environment.remove(QStringLiteral("KESTRO_BIN"));
        environment.remove(QStringLiteral("BROWSER"));
        return;
    }
    environment.insert(QStringLiteral("KESTRO_BIN"), folder);
    environment.insert(QStringLiteral("BROWSER"), folder + u'/' + QLatin1String(kBrowserScript));
    const QString inherited = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    QStringList entries{folder};
    for (const QString& entry : inherited.split(u':', Qt::SkipEmptyParts)) {
        if (entry != folder)
            entries.append(entry);
    }
    environment.insert(QStringLiteral("PATH"), entries.join(u':'));

    // An ENV file of ours that is missing would leave the user's unread, so
    // ENV changes only when ours is there.
    const QString env = shDirectory() + QStringLiteral("/env");
    if (readsEnv(shell) && QFileInfo(env).isFile()) {
        const QString userFile = environment.value(QStringLiteral("ENV"));
        if (!userFile.isEmpty() && userFile != env)
            environment.insert(QStringLiteral("KESTRO_USER_ENV"), userFile);
        else
            environment.remove(QStringLiteral("KESTRO_USER_ENV"));
        environment.insert(QStringLiteral("ENV"), env);
        return;
    }

    // A zsh without its start-up files would read none of the user's, so
    // ZDOTDIR changes only when ours are there.
    const QString zsh = zshDirectory();
    if (QFileInfo(shell).fileName() != QLatin1String("zsh") || !QFileInfo(zsh + QStringLiteral("/.zshenv")).isFile())
        return;
    const QString userFolder = environment.value(QStringLiteral("ZDOTDIR"));
    environment.insert(QStringLiteral("KESTRO_USER_ZDOTDIR"),
                       !userFolder.isEmpty() && userFolder != zsh ? userFolder
                                                                   : environment.value(QStringLiteral("HOME"), QDir::homePath()));
    environment.insert(QStringLiteral("ZDOTDIR"), zsh);
}

LoginStart loginStart(const QString& shell) {
    const QString name = QFileInfo(shell).fileName();
    const QString bashrc = shDirectory() + QStringLiteral("/bashrc");
    if (isBash(shell) && QFileInfo(bashrc).isFile())
        return {{QStringLiteral("--rcfile"), bashrc, QStringLiteral("-i")}, name};
    // csh and tcsh refuse "-l" when their name already starts with a hyphen,
    // which alone makes them login shells.
    if (name == u"csh" || name == u"tcsh" || name == u"bsd-csh")
        return {{}, u'-' + name};
    return {{QStringLiteral("-l")}, u'-' + name};
}

void forgetInheritedBridge() {
    if (qEnvironmentVariable("BROWSER").endsWith(u'/' + QLatin1String(kBrowserScript)))
        qunsetenv("BROWSER");
    qunsetenv("KESTRO_BUNDLE_ID");
}

} // namespace kestro::BrowserBridge
