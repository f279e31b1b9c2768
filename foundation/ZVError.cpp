#include "foundation/ZVError.h"
