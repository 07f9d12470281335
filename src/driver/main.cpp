#include "driver/conversion_run.h"
#include "jpeg/jpeg_library.h"

int main(int argumentCount, char** arguments) {
  return tallowick::RunConversion(argumentCount, arguments, tallowick::jpegLibraryFileName);
}
