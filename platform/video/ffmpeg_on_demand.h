// FFmpeg's libraries for the video, loaded when the first video is opened, so that a run without
// a video (almost every one) never loads them and the dozens of libraries they bring.
#pragma once

// Loads libavutil, libswresample, libavcodec, libavformat and libswscale once, of the versions the
// suite was built with; throws VideoError naming the one that cannot be loaded.
void loadFfmpeg();
