// The HDF5 filter class of vokpak: its callbacks over the chunk calls of the library.
#pragma once

#include <hdf5.h>

namespace vokpak_hdf5 {

// What H5PLget_plugin_info hands HDF5: the filter's number, name and callbacks.
extern const H5Z_class2_t filter_class;

}  // namespace vokpak_hdf5
