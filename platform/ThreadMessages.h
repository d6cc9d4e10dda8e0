#pragma once
// What a thread that waits on the user's behalf serves while it waits.

namespace zandrel {

// Runs what is pending for the calling thread: on the main thread the queued synchronised calls, and
// where the platform has them, the thread's window messages. Answers false when a quit request was
// met; it is posted again, so that the loop that owns the thread still ends on it.
bool ProcessThreadMessages();

}  // namespace zandrel
