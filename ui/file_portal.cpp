/*
 * Asks the desktop's portal over D-Bus for a file and falls back to the project's own dialog.
 * ChooseFile turns the dialog's settings into a request, and Ask sends it, then runs a local event
 * loop until the Response signal has filled a PortalResponse. Two kinds of "nothing" must stay
 * apart: no answer from Ask means the portal could not be asked, so the dialog is shown, while an
 * answer without a path ends the choice there.
 */
#include "file_portal.h"

#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include "file_chooser.h"
#include "folder_listing.h"
#include "window_logic.h"

#if QT_CONFIG(dbus) && !defined(Q_OS_WIN)
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#endif

namespace quarnel {

#if QT_CONFIG(dbus) && !defined(Q_OS_WIN)
namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.FileChooser";

// A filter as the portal has it: its name, and its patterns (0 for a glob).
struct Pattern {
  // The field types fix what goes on the bus: uint and string make (us), and a Filter makes
  // (sa(us)), the form the portal expects.
  uint kind = 0;
  QString text;
};
struct Filter {
  QString name;
  QList<Pattern> patterns;
};

}  // namespace
}  // namespace quarnel

// The macro has to stand outside any namespace, hence the break in quarnel, and before the first
// QVariant made of these types.
Q_DECLARE_METATYPE(quarnel::Pattern)
Q_DECLARE_METATYPE(quarnel::Filter)

namespace quarnel {
namespace {

QDBusArgument& operator<<(QDBusArgument& out, const Pattern& p) {
  out.beginStructure();
  out << p.kind << p.text;
  out.endStructure();
  return out;
}
// Reads the fields in the order the writer above puts them; change both together.
const QDBusArgument& operator>>(const QDBusArgument& in, Pattern& p) {
  in.beginStructure();
  in >> p.kind >> p.text;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Filter& f) {
  out.beginStructure();
  out << f.name << f.patterns;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Filter& f) {
  in.beginStructure();
  in >> f.name >> f.patterns;
  in.endStructure();
  return in;
}

// The whole filter text serves as the name, so the name the portal hands back is one
// SelectNameFilter can be given. "Viv files (*.viv)" keeps that name and gets the one pattern {0,
// "*.viv"}.
Filter FilterOf(const QString& filter) {
  Filter f{filter, {}};
  for (const QString& pattern : FilterPatterns(filter)) f.patterns.append({0, pattern});
  return f;
}

}  // namespace

// Reads the interface's version and ignores its value: an error or no reply within 3 seconds
// counts as no portal. The caller is blocked meanwhile.
bool FilePortal::Present() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString(kInterface) << QStringLiteral("version");
  return bus.call(get, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

std::optional<PortalAnswer> FilePortal::Ask(const PortalRequest& request) {
  // Needed before any of these types is put in a message; registering them again on a later call
  // does no harm.
  qDBusRegisterMetaType<Pattern>();
  qDBusRegisterMetaType<QList<Pattern>>();
  qDBusRegisterMetaType<Filter>();
  qDBusRegisterMetaType<QList<Filter>>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The request's path is known before the call, so its answer cannot come before we listen.
  const QString token = QStringLiteral("quarnel%1").arg(QRandomGenerator::global()->generate());
  // The portal builds the path from the bus name without its colon and with dots as underscores:
  // ":1.42" becomes "1_42".
  QString sender = bus.baseService().mid(1);
  sender.replace(u'.', u'_');
  const QString requestPath = QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
  PortalResponse response;
  if (!bus.connect(kService, requestPath, "org.freedesktop.portal.Request", "Response", &response,
                   SLOT(Got(uint, QVariantMap)))) {
    return std::nullopt;
  }
  QVariantMap options{{"handle_token", token}, {"modal", true}};
  QList<Filter> filters;
  for (const QString& filter : request.filters) filters.append(FilterOf(filter));
  if (!filters.isEmpty()) options["filters"] = QVariant::fromValue(filters);
  if (!request.filter.isEmpty())
    options["current_filter"] = QVariant::fromValue(FilterOf(request.filter));
  if (!request.directory.isEmpty()) {
    // The portal takes the folder as bytes ended by a zero, not as a string.
    options["current_folder"] = QFile::encodeName(request.directory) + '\0';
  }
  if (request.folder) options["directory"] = true;
  if (request.save && !request.name.isEmpty()) options["current_name"] = request.name;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                     request.save ? "SaveFile" : "OpenFile");
  // The empty first argument is the parent window: none is named.
  call << QString() << request.title << options;
  // The 5 seconds cover only the reply that carries the request's handle; the person's choice
  // comes later, as the signal.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  // A portal older than handle_token answers on a path of its own choosing.
  const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
  if (!handle.isEmpty() && handle != requestPath &&
      !bus.connect(kService, handle, "org.freedesktop.portal.Request", "Response", &response,
                   SLOT(Got(uint, QVariantMap)))) {
    return std::nullopt;
  }
  // The local loop keeps this window painting and lets the signal be delivered. PortalResponse
  // only sets a flag, so a timer looks at it every 50 ms; an answer that came before the loop
  // began is found at the first tick.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (response.got) loop.quit();
  });
  poll.start(50);
  loop.exec();
  PortalAnswer answer;
  if (response.response != 0) return answer;  // cancelled, or ended another way
  const QStringList uris = response.results.value("uris").toStringList();
  // Only the first address is used, decoded to a local path; with none, the path stays unset and
  // reads as cancelled.
  if (!uris.isEmpty()) answer.path = QUrl(uris.constFirst()).toLocalFile();
  const QVariant chosen = response.results.value("current_filter");
  // A structure inside the results arrives still packed as a QDBusArgument, so it is unpacked by
  // the operator above.
  if (chosen.canConvert<QDBusArgument>()) {
    Filter filter;
    chosen.value<QDBusArgument>() >> filter;
    answer.filter = filter.name;
  }
  return answer;
}
#else
// Without D-Bus, ChooseFile goes straight to the dialog.
bool FilePortal::Present() { return false; }
std::optional<PortalAnswer> FilePortal::Ask(const PortalRequest&) { return std::nullopt; }
#endif

FilePortal& DesktopPortal() {
  static FilePortal portal;
  return portal;
}

std::optional<QString> ChooseFile(FilePortal& portal, FileChooser& dialog) {
  if (portal.Present()) {
    const QString pending = dialog.Pending();
    // Filled by position, so the order must follow PortalRequest's fields.
    const PortalRequest request{dialog.windowTitle(),
                                dialog.IsSaveMode(),
                                dialog.IsFolderMode(),
                                dialog.NameFilters(),
                                dialog.SelectedNameFilter(),
                                dialog.Directory(),
                                pending.isEmpty() ? QString() : QFileInfo(pending).fileName()};
    if (const std::optional<PortalAnswer> answer = portal.Ask(request)) {
      // Set before the path is handled, because WithTypeChosen goes by the type the dialog has
      // selected.
      if (!answer->filter.isEmpty()) dialog.SelectNameFilter(answer->filter);
      if (!answer->path) return std::nullopt;
      return dialog.IsSaveMode() ? dialog.WithTypeChosen(*answer->path) : *answer->path;
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.SelectedFile().isEmpty()) return std::nullopt;
  return dialog.SelectedFile();
}

}  // namespace quarnel
