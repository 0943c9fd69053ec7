// What assistive technology sees of the log: a list named "Log" whose items are its lines,
// the selected one focused, so a screen reader reads the line the user is on.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace quarnel {

// For QAccessible::installFactory: the log's interface, nothing for any other object.
QAccessibleInterface* LogAccessibleFactory(const QString& className, QObject* object);

}  // namespace quarnel
