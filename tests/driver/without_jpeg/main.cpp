// The converter as it runs on a machine where the JPEG library cannot be found.
#include "driver/conversion_run.h"

int main(int argumentCount, char** arguments) {
  return tallowick::RunConversion(argumentCount, arguments, "libjpeg-not-installed.so.62");
}
