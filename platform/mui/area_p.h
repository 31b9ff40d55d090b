// Inside the Area class: its state and widget, shared with the other built-in classes.
#pragma once

#include "mui/area.h"

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class AreaWidget;

struct AreaState {
    Object *self = nullptr;
    AreaWidget *widget = nullptr;
    QPointer<QWidget> content;
    std::vector<Object *> members;
    bool isGroup = false;
    // Sizes of the members of a group (set by the group); null for other areas.
    MUI_MinMax (*baseSizes)(Object *obj) = nullptr;
    // Places the members (set by the group).
    void (*arrange)(Object *obj) = nullptr;
    // The box a group lays its members out in, when not its inner box (a virtual group's area).
    QRect (*layoutBox)(Object *obj) = nullptr;
    std::optional<MUI_MinMax> cached;
    // Set with the sizes forgotten; cleared once placed: a clean member in its old box keeps
    // its layout, so a relayout costs what changed.
    bool layoutDirty = true;

    bool setup = false;
    bool shown = false;
    bool hiddenPage = false; // on a page that is not shown

    LONG disabled = 0;
    LONG frame = MUIV_Frame_None;
    std::string frameTitle;
    LONG inner[4] = {-1, -1, -1, -1}; // left, top, right, bottom; -1: the frame's default
    LONG fixWidth = 0, fixHeight = 0;
    std::string fixWidthTxt, fixHeightTxt;
    bool hasFixWidthTxt = false, hasFixHeightTxt = false;
    LONG horizWeight = 100, vertWeight = 100;
    IPTR shortHelp = 0;
    LONG cycleChain = 0;
    IPTR background = 0;
    bool hasBackground = false;
    IPTR font = 0;
    LONG selected = 0;
    LONG pressed = 0;
    LONG inputMode = MUIV_InputMode_None;
    LONG controlChar = 0;
    IPTR contextMenu = 0;
    LONG draggable = 0;
    LONG dropable = 0;
    LONG showMe = TRUE;
    LONG timer = 0;
    // A tool button: its button frame shows only while the pointer is over it or it is on.
    bool autoRaise = false;
    bool hovered = false;
};

AreaState *areaState(Object *obj);

// The widget of an area: sizes from MUIM_AskMinMax, MUIM_Draw after painting, and the input
// of buttons, context menus and drag and drop.
class AreaWidget : public QWidget
{
  public:
    explicit AreaWidget(AreaState *state);
    AreaState *state;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Places the content (leaf areas) in the inner box.
    void placeContent();
    void applyMargins();
    void applyFont();
    void applyBackground();

  protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

  private:
    void press();
    void release(bool inside);
    void startDrag();
    QPoint windowPos(QPoint local) const;
    QTimer repeat_;
    QPoint pressPos_;
    bool mouseDown_ = false;
    bool dragAccepted_ = false;
    Object *dragSource_ = nullptr;
};

// Frame thickness and default inner spacing of a frame kind.
int muiFrameWidth(LONG frame);
int muiDefaultInner(LONG frame);
// The text a label shows for bytes the program gives (UTF-8 when valid, else the code set).
QString muiLabelText(std::string_view bytes);
// The text with its control characters shown as their pictures, so nothing in a name (a file
// name may hold any) is invisible or taken as layout.
QString muiVisibleControls(QString text);
// While one of our drags runs, the pointer it shows over a place that takes it: a picture whose
// middle is the hot spot, or none for the drag's own pointer.
void muiSetDragPointer(const class QPixmap *picture);
// The object a drag carries, when the drag is one of ours and the object still lives.
Object *muiDraggedObject(const class QMimeData *mime);
// True while a layout pass places widgets itself (resize events then do not lay out again).
extern int muiArranging;
// Forgets cached sizes of a whole subtree (before a relayout).
void muiForgetSizes(Object *obj);

// How often the platform looked at an area so far: a measure of its work that does not depend
// on the machine's speed or load.
std::uint64_t muiAreaLookups();
// The number of areas disposed of since the last call (which starts the count again).
std::size_t muiTakeDisposedCount();
