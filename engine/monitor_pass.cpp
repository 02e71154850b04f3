#include "engine/monitor_pass.h"
