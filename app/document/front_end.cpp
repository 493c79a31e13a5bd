/*
 * Defines the front-end's shared state, all zero except one worker.
 */
#include "app/document/front_end.h"

std::atomic<int> key[KEY_COUNT];
std::atomic<float> current_x{0.f};
std::atomic<int> crop_x{0};
std::atomic<int> crop_w{0};
int CORE_COUNT = 1;
