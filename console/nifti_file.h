#pragma once
// A NIfTI image's header read from its file, .nii or .nii.gz: only the first
// bytes are read (and inflated), never the image data.

#include <optional>
#include <string>
#include <string_view>

#include "design/nifti_header.h"

namespace console {

// Nothing, with `error` naming the file, when it cannot be read, is not a
// NIfTI-1 or NIfTI-2 image, is cut short, or has fewer than 4 dimensions.
std::optional<stimloom::NiftiHeader> readNiftiHeader(const std::string& path, std::string& error);

// The same of a file's bytes held in memory, whole, `name` naming it in the
// messages: what readNiftiHeader reads from disk is read here from `file`.
std::optional<stimloom::NiftiHeader> niftiHeaderOfBytes(std::string_view file, const std::string& name,
                                                        std::string& error);

}  // namespace console
