// VOKPAK_API marks the library's public functions and classes. The library is compiled with
// every other symbol hidden, so a shared libvokpak exports these alone. A Windows DLL exports
// them when VOKPAK_EXPORTS is defined (the library's own shared build) and its users import
// them when VOKPAK_SHARED is (the shared target passes it on); a static library needs neither.
// VOKPAK_C_API marks the functions of the C interface, which are VOKPAK_API but for vokpak.dll
// of a static Windows build: that DLL carries the C interface alone, over the static library,
// and exports it when VOKPAK_C_EXPORTS is defined. This header is C as well as C++.
#pragma once

#if defined(_WIN32)
#if defined(VOKPAK_EXPORTS)
#define VOKPAK_API __declspec(dllexport)
#elif defined(VOKPAK_SHARED)
#define VOKPAK_API __declspec(dllimport)
#else
#define VOKPAK_API
#endif
#elif defined(__GNUC__)
#define VOKPAK_API __attribute__((visibility("default")))
#else
#define VOKPAK_API
#endif

#if defined(_WIN32) && defined(VOKPAK_C_EXPORTS)
#define VOKPAK_C_API __declspec(dllexport)
#else
#define VOKPAK_C_API VOKPAK_API
#endif
