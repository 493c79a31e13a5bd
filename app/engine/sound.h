// The sound state shared by the front-end, the synthesis workers, the live-noise preparation and the audio thread,
// the engine-wide globals, the storage of the synthesised sound and the block geometry of a synthesis restart.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/engine/layered_image.h"
#include "app/engine/loader.h"
#include "vantorlib/core/threads.h"

// The synthesised sound lives in storage blocks of SND_BLOCK_SAMPLES floats: sample i is element
// i % SND_BLOCK_SAMPLES of block i / SND_BLOCK_SAMPLES. SND_BLOCK_SLOTS slots hold the blocks that the cap of
// SND_MAX_LEN samples can need.
constexpr int SND_BLOCK_SAMPLES = 2621440;
constexpr int SND_BLOCK_SLOTS = 764;
constexpr int SND_MAX_LEN = 2000000000;
// Sample rates the engine plays at, in Hz. Sounds of any positive rate are read and resampled to the document's
// rate, when the resampled length and the resampler's memory allow it (resample_size_ok).
constexpr int SOUND_RATE_MIN = 8000;
constexpr int SOUND_RATE_MAX = 384000;

typedef struct
{
	int init;         // 1 once the settings are read
	int on;           // limiter enabled
	double threshold; // linear
	double threshold_db;
	double peak;            // held peak
	double time_since_peak; // seconds
	double sustain;         // seconds
	double release;         // seconds
} limiter_state_t;

// What the band noises were built for; each band noise keeps its own length.
typedef struct
{
	int *len;        // band_count lengths, one per band noise, top row first
	int bw, L, rate; // block width, block length and sample rate they were built for
	float fmin, pps, fmax, logbase;
} band_noise_info_t;

// Samples per entry of the storage's peak table (40 entries per storage block).
constexpr int SND_PEAK_CHUNK = 65536;

typedef struct sound_t
{
	float **blocks;               // SND_BLOCK_SLOTS slots, each NULL or a zero-filled block of SND_BLOCK_SAMPLES
	int len;                      // sound length in samples, never above SND_MAX_LEN
	std::atomic<int> play_pos;    // block-mode play position in samples; live: the sample matching live_pos
	std::atomic<double> live_pos; // live play position in image columns
	std::atomic<float> vol;       // block mode: 1 / peak of the sound; live mode: the loudness estimate
	std::atomic<float> gain;      // the user's playback gain, linear
	std::atomic<int> stopped;     // 1 stopped or paused, 0 playing, 2 paused for a synthesis restart
	uint32_t audio_device;        // the platform's audio device, 0 for none
	limiter_state_t limiter;
	float freq_min, freq_max; // synthesis frequency range in Hz (bottom and top row)
	float pps;                // synthesis time resolution, columns per second
	float logbase;            // synthesis frequency-scale base
	int block_width;          // synthesis block width in columns
	// rows the band noises were built for (read by the volume worker, which does not take stream_mutex)
	std::atomic<int> band_count;
	int block_count;
	std::atomic<int> block_len;         // synthesis block length L in samples (the progress strip reads it while a
	                                    // save prepares its render)
	int live_loop_len;                  // samples of the live noise loop, 0 while none is ready
	int *worker_block;                  // one per worker, set to -1 by each restart
	std::atomic<uint8_t> *block_status; // block_count entries: 0 to do, 1 being synthesised, 2 done
	std::atomic<int> blocks_changed;    // 1 whenever a block status changes
	float **band_noise;                 // band_count band noises of block synthesis, top row first
	band_noise_info_t band_noise_info;  // their lengths and what they were built for
	std::atomic<float> *chunk_peak;     // peak magnitude of each SND_PEAK_CHUNK samples of the storage, or NULL
	float *live_noise;                  // live_loop_len x band_count, element [t * band_count + row]
	layered_image_t *image;             // the document being synthesised
	int first_block;                    // the block a worker starts its pass with
	int worker_index;
	std::atomic<int> worker_started; // set by a worker once it runs
	std::atomic<int> stop;           // stop request for workers and long engine loops
	vn_mutex_t claim_mutex;          // guards block claims; initialised after sound_init (sound_state_init)
	vn_mutex_t stream_mutex;         // held by the audio callback for a whole buffer and by resize_sound
	vn_thread_t *workers;            // engine_workers() synthesis worker handles
	analysis_params_t anal_params;
	file_loader_t loader; // the load slot of the Open and Import commands
	vn_thread_t live_noise_thread;
	std::atomic<int> live_noise_stop; // the live noise preparation gives up (a newer build or the shut-down)
	std::atomic<int> live_bands_done, live_bands_total; // progress of the live noise preparation, in bands
	int live_loop_units;                                // live noise loop duration in 1/200 s
	int live_loop_asked; // 1: the duration was chosen in the audio dialog, else it is the default
	// bytes the loop being built may take (set by the main thread as it starts a build, lowered by a build that
	// did not fit)
	std::atomic<int64_t> live_loop_budget;
	int live_loop_rows = 0; // rows of the loop in force (under the loop's mutex, with live_noise)
	// the last loop a rebuild shortened to fit: its duration, rows and length (main thread), kept by a rebuild of
	// the same while it fits
	int live_kept_units = 0, live_kept_rows = 0, live_kept_len = 0;
	float live_freq_min, live_pps, live_freq_max, live_logbase; // what the live loop is (being) built for
	float *band_rms;   // RMS of each live band noise, counted from the lowest frequency
	int live_loop_pos; // current sample of the live noise loop
} sound_t;

// ---- Engine-wide globals (app/main/globals_owned.h says which thread writes and reads each) ----
// Frequency-scale base of the engine operation in progress; every analysis, synthesis and noise-building entry
// stores its base here first, and the LOGBASE forms of the frequency scale read it. The engine's own paths take
// their base explicitly and never read it back. Shared by all engine threads, last writer wins.
extern std::atomic<float> LOGBASE;
extern std::atomic<int> BMSQ_LUT_SIZE;    // 16000, the scale of the interpolation kernel table
extern std::atomic<float> LOOP_SIZE_SEC;  // stored as 10 by every synthesis entry
extern std::atomic<float *> lut;          // the interpolation kernel table, built once and published by sound_init
extern int snd_block_count;               // allocated storage blocks
extern std::atomic<double> anal_progress; // analysis progress 0 to 1
extern std::atomic<int> anal_stop;        // non-zero: the running analysis gives up (its caller clears it)
extern sound_t *psnd;                     // the one sound state of the program (NULL in tests without one)

// Zero-fills s and sets it up for image (which may be NULL): opens the audio output (engine_hooks.audio_open),
// allocates the block list and the worker arrays (engine_workers(), read through engine_hooks.read_inputs), takes the
// synthesis and analysis defaults, reads the live noise loop duration from the preferences, initialises stream_mutex,
// publishes lut and starts the audio output (engine_hooks.audio_unpause). claim_mutex is left to the caller.
void sound_init(sound_t *s, layered_image_t *image);
// Frees what the state owns (storage blocks, block list, statuses, noises, worker arrays), destroys stream_mutex
// and zero-fills it. Only for a state no other thread uses any more.
void sound_free(sound_t *s);

// The whole set-up of a state that a front-end, a test or a benchmark uses: sound_init, then claim_mutex.
void sound_state_init(sound_t *s, layered_image_t *image);
// Its end: stops every engine thread on the state (end_sound_threads), destroys claim_mutex, prints what the
// audio thread left in the message ring, then sound_free. Nothing for NULL.
void sound_state_free(sound_t *s);

// Under stream_mutex: clamps n to [0, SND_MAX_LEN] (storing len = SND_MAX_LEN when n was larger) and makes exactly
// n / SND_BLOCK_SAMPLES + 1 blocks exist, allocating missing ones zero-filled and freeing those beyond; updates
// snd_block_count. len is otherwise left to the caller.
void resize_sound(sound_t *s, float **blocks, int64_t n);

// The time resolution raised to the smallest allowed one, m = SOUND_SAMPLERATE * 24 / SND_BLOCK_SAMPLES, itself
// raised to SOUND_SAMPLERATE * width / SND_MAX_LEN when s has an image of positive width (0 when the rate is not
// positive). pps > 0 gives max(pps, m); otherwise m when positive, else ANAL_PPS. s may be NULL.
float clamp_time_resolution(sound_t *s, float pps);
// Sound length in samples of the document's width at the clamped pps: width * SOUND_SAMPLERATE / pps rounded,
// at most SND_MAX_LEN; 0 without a state, an image or a positive width.
int sound_len_from_time_resolution(sound_t *s, float pps);
// *block_len = nextlprime(2 * round(SOUND_SAMPLERATE * (max(bw, 2) / 2) / pps)); 0 when pps <= 0, the rate is
// below 1 or the length would not fit an int. Nothing when block_len is NULL. Returns the length stored (or 0).
int init_block_len(int bw, int *block_len, float pps);

// Block geometry of a synthesis restart. Block width: 4 * trunc(pps), times (height / 1000 + 1) for images taller
// than 1000 rows; 120 * trunc(pps) with long blocks; raised to 24 with long blocks or when below 24.
int calc_block_width(float pps, int height, int long_blocks);
// Number of half-overlapping blocks over width columns: 2 * width / bw, plus 1 when width is not a multiple of bw.
int calc_block_count(int width, int bw);

// Prepares dst for another document from src: image, freq_min, block_width, the analysis parameters except the
// minimum pitch resolution, live_loop_units; fresh worker arrays; no live-noise thread, progress cleared.
void make_sound_struct_copy(sound_t *src, sound_t *dst, layered_image_t *image);
