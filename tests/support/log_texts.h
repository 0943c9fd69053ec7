// The operations' own lines that the tests look for, written once.
#pragma once

namespace quarnel::testing {

// Fixed log lines for the end of an unpack, a pack and a save, and for a skipped file; spelling
// and doubled spaces are part of each text, so a change here alone breaks an exact comparison.
inline constexpr char kUnpackDone[] = "All files processed.";
inline constexpr char kUnpackFatal[] =
    "FATAL ERROR:  unknown error occured in extracting process ...";
inline constexpr char kPackDone[] = "All files imported and Viv-file written to disk.";
inline constexpr char kPackFatal[] = "Fatal Error occured in generating viv-file process ...";
inline constexpr char kFileSkipped[] = "*** WARNING: File already exists, file skipped!";
inline constexpr char kSaveDone[] = "All changes written to disk.";
inline constexpr char kSaveFatal[] =
    "*** ERROR: The changes could not be saved; the archive is left as it is.";

}  // namespace quarnel::testing
