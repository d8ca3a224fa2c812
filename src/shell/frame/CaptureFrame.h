// Screen captures for the demo and training material: the capture properties dialog and the files a
// capture writes (Demo.ini, the frame folder with Frame.jpg, Frame.ini and one .rtf hint per control).
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSpinBox;

namespace hb {

class TfrmMDIChildBase;

struct CaptureSettings
{
    QString folder;    // the demo's folder
    QString frameName; // the frame's sub-folder
    QFont hintFont;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool saveLayout = true;
};

// One control or menu item on the picture: its section name, its place relative to the picture and
// its hint.
struct CaptureControl
{
    QString section;
    QRect rect;
    QString hint;
};

// The controls of the form in front when the capture was taken: the modal form's, else the main
// window's (prefixed with its name and ".") and the active view's; then the items of the open menu
// path ("Menu." prefix), or of the main menu when no menu is open. origin: the picture's top-left on
// the screen.
QList<CaptureControl> captureControls(QWidget* mainWindow, TfrmMDIChildBase* activeView, QPoint origin);

// Writes the capture. False (with the reason) when a folder or file could not be written.
bool writeCapture(const QImage& picture, const CaptureSettings& settings, const QList<CaptureControl>& controls,
                  QString* error = nullptr);

// The hint as a one-paragraph RTF document in the given font and alignment.
QString hintRtf(const QString& hint, const QFont& font, Qt::Alignment alignment);

// Asks for the target folder, frame name, hint font and alignment and whether to save the layout.
class TfrmCaptureProperties : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCaptureProperties(QWidget* parent = nullptr);

    CaptureSettings settings() const;
    void setSettings(const CaptureSettings& settings);

    void accept() override;

private:
    void browse();

    QLineEdit* m_folder;
    QLineEdit* m_frameName;
    QFontComboBox* m_font;
    QSpinBox* m_fontSize;
    QComboBox* m_alignment;
    QCheckBox* m_saveLayout;
};

} // namespace hb
