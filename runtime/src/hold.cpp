// Holding the program between two events (the studio's pause), and letting
// the held events through one at a time.
#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <deque>

#include "monitor.h"
#include "runtime.h"

namespace forms::detail {

namespace {

// What waits while the program is held: events in the order they came.
struct Waiting {
    const void* owner;
    const void* once;
    std::function<void()> deliver;
};

struct HoldState {
    bool paused = false;
    int steps = 0;  // events let through while held, not yet come
    bool pumpPosted = false;
    std::deque<Waiting> waiting;
} held;

void SendState(bool paused) {
    if (Monitor* m = Runtime::get().monitor) m->Write(channel::State{paused});
}

void PostPump();

// One waiting event per turn of the event loop, so that the window repaints
// and the next input is taken between them, as after any handler.
void Pump() {
    held.pumpPosted = false;
    Runtime& rt = Runtime::get();
    if (rt.ended) return;
    // A handler (or its message box) is still running: after it.
    if (rt.handlerDepth > 0 || rt.modalDepth > 0) {
        QTimer::singleShot(5, qApp, [] { Pump(); });
        held.pumpPosted = true;
        return;
    }
    if (held.waiting.empty()) {
        rt.holding = held.paused;
        return;
    }
    if (held.paused) {
        if (held.steps == 0) return;
        --held.steps;
    }
    Waiting next = std::move(held.waiting.front());
    held.waiting.pop_front();
    next.deliver();
    if (!held.waiting.empty() && (!held.paused || held.steps > 0))
        PostPump();
    else if (held.waiting.empty() && !held.paused)
        rt.holding = false;
}

void PostPump() {
    if (held.pumpPosted) return;
    held.pumpPosted = true;
    QMetaObject::invokeMethod(qApp, [] { Pump(); }, Qt::QueuedConnection);
}

}  // namespace

void Runtime::hold(const void* owner, const void* once, std::function<void()> f) {
    // An event raised inside a running handler is part of it: never held.
    if (handlerDepth > 0) return f();
    if (held.paused && held.steps > 0 && held.waiting.empty()) {
        --held.steps;
        return f();
    }
    // A timer's ticks meanwhile make one tick, as after a long handler.
    if (once && std::any_of(held.waiting.begin(), held.waiting.end(), [once](const Waiting& w) { return w.once == once; }))
        return;
    held.waiting.push_back({owner, once, std::move(f)});
    if (!held.paused) PostPump();
}

void Runtime::forget(const void* owner) {
    if (held.waiting.empty()) return;
    std::erase_if(held.waiting, [owner](const Waiting& w) { return w.owner == owner; });
    if (held.waiting.empty() && !held.paused) holding = false;
}

void Runtime::pause() {
    if (held.paused) return;
    held.paused = true;
    held.steps = 0;
    holding = true;
    SendState(true);
}

void Runtime::step() {
    if (!held.paused) return;
    ++held.steps;
    if (!held.waiting.empty()) PostPump();
}

void Runtime::resume() {
    if (!held.paused) return;
    held.paused = false;
    held.steps = 0;
    SendState(false);
    if (held.waiting.empty())
        holding = false;
    else
        PostPump();
}

void Runtime::resetHold() {
    held.paused = false;
    held.steps = 0;
    held.waiting.clear();
    holding = false;
}

}  // namespace forms::detail
