// The converter's own texts on standard output, in one table: the usage, the
// settings as normalised, the failure messages and the run's course. The
// driver alone prints them (the pipeline and the scaler report their events
// and failures to it), and the tests take them from here. (The lines the
// converter came to print beside them, an input's place among several, the
// interruption line and the version, are put together where they are made.)
//
// KEEP EVERY TEXT BYTE FOR BYTE, SPELLINGS INCLUDED. They are the converter's
// own words as it has always printed them, which scripts may look for; their
// misspellings ("createing", "Unexpepted") are kept on purpose, as is the
// name "jpeg62.dll" of the JPEG library in its message, whatever file the
// library is loaded from. Do not correct them. A change here changes the
// console text, which bench/compare_outputs.sh compares with an earlier
// converter's.
#pragma once

namespace tallowick::texts {

// The usage, printed whole.
inline constexpr char usage[] =
    "Tallowick Ver 1.1\n"
    "\n"
    "Usage\n"
    "options: filein /w:width /h:height /f:fps /q:quality /t:time /a /s\n"
    "\n"
    "filein\t\tThe file name of input.\n"
    "/w:width\tWidth of output.\n"
    "\t\tThis value must be a positive number and multiples of 8.\n"
    "\t\tThe default value is 320.\n"
    "/h:height\tHeight of output.\n"
    "\t\tThis value must be a positive number and multiples of 8.\n"
    "\t\tThe default value is 240.\n"
    "/f:fps\t\tOutput frames per second.\n"
    "\t\tThis value must be a positive number.\n"
    "\t\tThe default value is 30.\n"
    "/q:quality\tQuality of JPEG compression.\n"
    "\t\tThis value must be a positive number.\n"
    "\t\tThe default value is 75.\n"
    "/t:time\t\tTime when a thumbnail created, specified by the millisecond.\n"
    "\t\tIf this value is negative, a blank thumbnail will be created.\n"
    "\t\tThe default value is 0.\n"
    "/a\t\tTo disable adjusting the size of video image.\n"
    "/s\t\tTo disable smoothing colors of video image.\n"
    "/o:path\t\tFolder or file name of the outputs.\n"
    "/k\t\tTo keep the shape of video image.\n"
    "filein ...\tMore input files are converted one after another, with the\n"
    "\t\tsame switches (then /o: names a folder or the camera's card).\n"
    "--version\tTo show the version of this program and of its libraries.\n";

// The settings as normalised, with the value each one was set to ("%i").
inline constexpr char invalidWidth[] = "Invalid /w value will be set to %i.\n";
inline constexpr char invalidHeight[] = "Invalid /h value will be set to %i.\n";
inline constexpr char invalidQuality[] = "Invalid /q value will be set to %i.\n";

// The failure messages; each ends the input's conversion.
inline constexpr char jpegLibraryNotFound[] = "jpeg62.dll not found.\n";
inline constexpr char unexpectedError[] = "Unexpepted error occurred.\n";
inline constexpr char openFailed[] = "Failed in opening the input file.\n";
inline constexpr char createFailed[] = "Failed in createing the output file.\n";
inline constexpr char writeFailed[] = "Failed in writing the output file.\n";
inline constexpr char bufferBitmapFailed[] = "Failed in createing a buffer bitmap.\n";

// The run's course.
inline constexpr char proceeding[] = "Proceeding...\n";
// Every 300 frames: minutes and seconds ("%u:%02u") of the frame's time.
inline constexpr char currentPosition[] = "Current position: %u:%02u\n";
// The thumbnail taken at a frame: its minutes, seconds and frame within the
// second, from 1.
inline constexpr char thumbnailSavedAt[] = "Thumbnail saved at %u:%02u %u frame.\n";
inline constexpr char movieFull[] = "The movie is full; the rest of the input is left out.\n";
// The black thumbnail, after the pictures.
inline constexpr char thumbnailSaved[] = "Thumbnail saved.\n";
inline constexpr char done[] = "Done.\n";
inline constexpr char exiting[] = "Exiting...\n";

}  // namespace tallowick::texts
