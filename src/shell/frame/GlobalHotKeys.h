// Ctrl+Shift+<key> hot keys of a window. On X11 they are grabbed on the root window, so they work
// whichever program has the focus; where no global grab exists (Wayland, offscreen, other systems)
// they are application-wide shortcuts of the window instead.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

class QShortcut;
class QWidget;

namespace hb {

class GlobalHotKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit GlobalHotKeys(QWidget* window);
    ~GlobalHotKeys() override;

    // Registers Ctrl+Shift+key for each key (Qt::Key_F1 ...), replacing the keys registered before.
    void setKeys(const QList<int>& keys);
    QList<int> keys() const { return m_keys; }
    // True when the keys are grabbed system-wide.
    bool isGlobal() const { return m_global; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated(int key);

private:
    void release();
    bool grabX11(const QList<int>& keys);

    QWidget* m_window;
    QList<int> m_keys;
    QList<QShortcut*> m_shortcuts;
    bool m_global = false;
    // X11: the grabbed key codes, parallel to m_keys (0 = not grabbed).
    QList<quint8> m_keycodes;
};

} // namespace hb
