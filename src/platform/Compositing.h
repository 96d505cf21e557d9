#pragma once
// Whether the desktop composites its windows. Only a compositing manager shows a window's
// transparent pixels as what lies beneath; without one they show black, so a window with
// see-through parts (the lookup panel's rounded corners) must then be drawn opaque.

namespace vesko {

// On X11: whether a compositing manager runs, that is whether the _NET_WM_CM_S<n> selection of
// the default screen has an owner (one round trip to the server, so it follows a compositor
// that starts or stops). Away from X11 always true: a Wayland desktop always composites, and
// the offscreen platform keeps the alpha channel.
bool desktopComposites();

} // namespace vesko
