#pragma once

// The 设计 view beside the source: the form drawn by the runtime (in the
// design host, a process of its own), a palette of the kinds, and the
// property list of the chosen control. Every change is a FormDesign change
// applied to the editor's document as one undo step, so the source follows
// and the editor's undo takes it back; the view reads the document again
// after every change, a typed one or an undo included.

#include "designer/form_design.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QTableWidget;
class QTabWidget;
class QPlainTextEdit;

namespace studio {

class SourcePane;
class FormCanvas;

class DesignView : public QWidget {
public:
    explicit DesignView(SourcePane& pane, QWidget* parent = nullptr);
    ~DesignView() override;

    // The source pane and this view as two tabs, 源代码 and 设计, with
    // Ctrl+Shift+D to go from one to the other; the view is made when its
    // tab is first shown.
    static QTabWidget* besideSource(SourcePane& pane, QWidget* parent);

    const FormDesign& design() const { return design_; }
    // The chosen controls, by name: they stay chosen as rows move.
    const QList<ControlId>& chosen() const { return chosen_; }
    void choose(const QList<ControlId>& ids);
    // Makes a change: its edits go into the document as one undo step; a
    // refused change says why on the status line. True when it was made.
    bool make(const DesignChange& change);
    // The form as last drawn, and the controls' places on it in its pixels.
    const QImage& picture() const { return picture_; }
    QRect pixelsOf(const ControlId& id) const;
    // Whether the runtime drew the control (a timer draws nothing: a sign stands for it).
    bool drawn(const ControlId& id) const;
    // Twips to the picture's pixels and back.
    double twipsPerPixel() const { return twipsPerPixel_; }
    // The line under the form: what the last change did, or why not.
    QLabel* status() const { return status_; }
    QListWidget* palette() const { return palette_; }
    QTableWidget* properties() const { return properties_; }
    // The chosen control's events (the form's when none is chosen): a
    // written handler ticked; activating one writes it if it is not there
    // and shows it in the source.
    QListWidget* events() const { return events_; }
    // The commands on the chosen controls, each with its key (Ctrl+C, Ctrl+V,
    // Ctrl+Shift+V as array elements, Ctrl+A, front and back, align, same size).
    QList<QAction*> commands() const;
    // The drawn form; the picture stands kCanvasMargin pixels in from its top left.
    QWidget* canvas() const;
    static constexpr int kCanvasMargin = 8;
    // True while a drawing is asked for and not yet back.
    bool drawing() const { return pending_ || dirty_; }
    // Called after each drawing comes back (for tests and the window).
    std::function<void()> onDrawn;
    // Called when a change asks the source to be shown at a place (a handler written).
    std::function<void(int position)> onShowSource;

    // A field of one control set, as the property list does.
    bool setField(const ControlId& id, const QString& field, double number) {
        return make(design_.setField({design_.rowOf(id)}, field, FieldValue::ofNumber(number)));
    }
    // The program that draws the form (forms-design-host beside the studio)
    // and how long it may take before it is taken for hung; for tests.
    void setHost(const QString& program, const QStringList& arguments, int patienceMs) {
        dropHost();
        hostProgram_ = program;
        hostArguments_ = arguments;
        hostClock_.setInterval(patienceMs);
    }
    // Draws again now (the view does after every change).
    void redraw() { askDrawing(); }
    // The tab order shown on the form: each control that takes the focus
    // with its place in it; while shown, clicking controls in turn puts
    // them first, in that order (Ctrl+Shift+T shows and hides it).
    bool showingTabOrder() const { return tabOrdering_; }
    void showTabOrder(bool on);
    // The menu editor (Ctrl+E): the form's menu rows as a table of caption,
    // name, level, checked, enabled and visible, "-" a separator line; 确定
    // writes them all as one change.
    void editMenu();
    // The menu as the editor's table holds it (for the editor and its tests).
    static QList<MenuEntry> menuOf(const QTableWidget& table, const QList<MenuEntry>& was);
    static void fillMenu(QTableWidget& table, const QList<MenuEntry>& entries);
    // A colour as the rows write it (0x00BBGGRR) and as the toolkit has it.
    static QColor colourOf(double bgr);
    static double bgrOf(const QColor& c);
    // The kinds the palette offers and places, by their declared name.
    void placeKind(const QString& kind, QPointF twips);

private:
    friend class FormCanvas;
    void readDocument();
    // Hidden, the view reads nothing and draws nothing: what the learner
    // types costs no parse and no drawing until 设计 is shown.
    void showEvent(QShowEvent* e) override;
    bool stale_ = false;
    void askDrawing();
    void sendDrawing();
    void takeAnswer();
    void hostFailed(const QString& why);
    void dropHost();
    void fillProperties();
    void fillEvents();
    void addCommands(QWidget* bar);
    QList<int> chosenRows() const;
    void align(int edge);
    void propertyEdited(int row, int column);
    void chooseInDialog(int row);
    void say(const QString& text, bool problem);
    QString picturesFolder();

    SourcePane& pane_;
    FormDesign design_;
    QList<ControlId> chosen_;
    QImage picture_;
    QHash<QString, QRect> places_;  // "name(index)" to pixels
    double twipsPerPixel_ = 15;
    QProcess* host_ = nullptr;
    QString hostProgram_;
    QStringList hostArguments_;
    QByteArray answer_;
    bool pending_ = false, dirty_ = false;
    QTimer redraw_, hostClock_, reread_;
    QTemporaryDir pictures_;
    bool filling_ = false;
    bool tabOrdering_ = false;
    QList<ControlId> tabClicked_;

    QListWidget* palette_;
    FormCanvas* canvas_;
    QTableWidget* properties_;
    QListWidget* events_;
    DesignClip clip_;
    QLabel* status_;
};

} // namespace studio
