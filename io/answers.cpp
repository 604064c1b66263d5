#include "io/answers.h"

namespace io {

InputL INPUTL;

}  // namespace io
