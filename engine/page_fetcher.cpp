#include "engine/page_fetcher.h"
