#pragma once

#include <QRect>
#include <variant>
#include <vector>

class Graphics;
class wndInkbloom;

// The window's controls as data: what each is, where it sits, how it follows resizing, what it
// shows at creation, and which window methods its events reach. Creation, wiring and resizing
// all read this one table.
namespace controls {

enum class Kind {
    PushButton,
    Listbox,
    Canvas,
    PopupMenu,
    Slider,
    StaticText,
    Caption,  // a member of the txtCaption control array
    EditField,
    Rectangle,
    CheckBox,
};

enum class Event {
    Open,
    Action,
    Change,
    ValueChanged,
    TextChange,
    Paint,
    MouseDown,
    MouseDrag,
    MouseMove,
    MouseUp
};

using Plain = void (wndInkbloom::*)();
using Press = bool (wndInkbloom::*)(int, int);
using Point = void (wndInkbloom::*)(int, int);
using Draw = void (wndInkbloom::*)(Graphics&);

struct Handler {
    Event event;
    std::variant<Plain, Press, Point, Draw> method;
};

// Edges a control keeps its distance to; the values match AnchorLayout::Edge.
enum Anchor : unsigned { None = 0, L = 1, T = 2, R = 4, B = 8 };

struct Control {
    const char* name;
    Kind kind;
    int index;  // -1 unless a member of a control array
    QRect geometry;
    unsigned anchors;
    const char* text;  // nullptr: none at creation
    bool enabled;
    std::vector<Handler> handlers;
};

// The 26 controls in creation order.
const std::vector<Control>& table();

}  // namespace controls
