// Which thread is the event loop's. GTK, WebKit and the platform's own
// records of windows, menus and tray entries are used without locks, so an
// event-loop member called from another thread corrupts state in ways that
// show much later and elsewhere. Debug and sanitizer builds stop such a call
// at once, naming the member; release builds (NDEBUG) compile the check out.
#pragma once

namespace kavro::platform::gtk {

// Makes the calling thread the event loop's: the thread that creates the
// platform, which runs the loop.
void claim_event_loop_thread();
// True on that thread, and before any thread claimed it.
bool on_event_loop_thread();
// Stops the process with a message naming `member` when called elsewhere.
void check_event_loop_thread(const char* member);

}  // namespace kavro::platform::gtk

#if !defined(NDEBUG) || defined(KAVRO_CHECK_EVENT_LOOP_THREAD)
#define KAVRO_ASSERT_EVENT_LOOP_THREAD() ::kavro::platform::gtk::check_event_loop_thread(__func__)
#else
#define KAVRO_ASSERT_EVENT_LOOP_THREAD() ((void)0)
#endif
