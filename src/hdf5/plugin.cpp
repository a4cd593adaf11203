// The two entry points by which HDF5 loads a filter plugin; the only symbols the plugin exports.
#include <H5PLextern.h>

#include "filter.hpp"

extern "C" {

H5PL_type_t H5PLget_plugin_type(void) {
    return H5PL_TYPE_FILTER;
}

const void* H5PLget_plugin_info(void) {
    return &vokpak_hdf5::filter_class;
}

}  // extern "C"
