#include "backend/UserDTO.h"
