// VOKPAK_API marks the library's public functions and classes. The library is compiled with
// every other symbol hidden, so a shared libvokpak exports these alone.
#pragma once

#if defined(__GNUC__)
#define VOKPAK_API __attribute__((visibility("default")))
#else
#define VOKPAK_API
#endif
