#pragma once

namespace forms {

// While a statement on a database server waits past a second, the program
// shows the wait cursor (the windows go on repainting, nothing takes input).
// The program and the control library each call it once, for their own data
// layer.
void showServerWaits();

} // namespace forms
