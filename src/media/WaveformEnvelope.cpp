#include "media/WaveformEnvelope.h"
