// The command interpreter: one line of the command language at a time, with the context that carries from line to
// line and from file to file, and the replay of a command file with the rules for files from elsewhere.
//
// Its state is one object guarded by one recursive mutex: lines run on the main thread, and "Open" and "Import" on
// the import thread, whose loading then runs outside the lock. What a line asks of the editor (knobs, menus, the
// file-name label) is done at once on the main thread and posted to it from any other thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/layered_image.h"
#include "vantorlib/files/paths.h"

struct sound_t;

constexpr int RUN_LINE_MAX = 2050;      // lines this long or longer are ignored
constexpr int TITLE_SIZE = 2048;        // bytes of the title buffer (the file-name label's text)
constexpr int REPLAY_REPORTS_MAX = 100; // problems of a replayed file shown; a line then says that more follow

// Largest document a line may ask for: beyond these a size is refused before anything is allocated.
constexpr int64_t DOC_MAX_SIDE = 1 << 24;
constexpr int64_t DOC_MAX_PIXELS = 1 << 28;

// Whether a document of width x height holding doc's layers (none for NULL) and extra_planes more, with its
// composite, group buffer, transposed composite and undo buffer, fits in the memory this process has left
// (memory_room_fits): 1 or 0. *bytes, *planes and *memory (each may be NULL) receive its size, its plane count and
// that room in bytes.
int document_fits_memory(const layered_image_t *doc, int64_t width, int64_t height, int64_t extra_planes, double *bytes,
                         int64_t *planes, int64_t *memory);

// What the next Base85 block fills, and whether drawing lines apply.
enum
{
	CTX_NONE = 0,
	CTX_LAYER = 2,      // the selected layer's pixels
	CTX_SEPARATOR = 3,  // nothing
	CTX_ORIG_SOUND = 4, // the original sound
	CTX_ORIG_IMAGE = 5, // the document's original image
	CTX_LAYER_ORIG = 6, // the selected layer's original image
	CTX_SPRAY = 7,      // spray lines apply
	CTX_RECT = 8,       // rectangle lines apply
};

// Where lines come from. Lines typed by the user and the program's own history are trusted. A file from elsewhere
// may save only inside its own folder and may not quit. A command file given after --script is the user's batch:
// its Quit is honoured, its Saves stay confined to its folder.
typedef enum
{
	LINES_TRUSTED = 0,
	LINES_FROM_ELSEWHERE = 1,
	LINES_SCRIPT = 2,
} line_trust_t;

typedef struct
{
	std::recursive_mutex mutex;
	int ctx;           // CTX_*
	float doc_version; // archive version of the last header line, 2.3 at start
	int samplerate;    // rate named by the last "Samplerate" line, 0 for none
	int cur_enable;    // the current line began with "Enable"

	// Drawing state of recorded strokes and rectangles
	int brighten;       // spray kind: 0 dark, 1 white, 2 brighten, 3 smart erase
	int erase;          // the erase spray
	int new_click;      // 0 until the first point of a stroke was painted
	int harm_count;     // harmonics painted with each point
	int unit_x, unit_y; // units of the point lines' values (unit_name index)
	float rad_x, rad_y; // spray radius in pixels along time and frequency
	float strength;     // spray or rectangle intensity
	float x, y;         // the last point
	float time_off;     // time of the last point line (not used)
	int ox, oy, rx, ry; // rectangle start and end corners, pixels
	int rect_start_set, rect_end_set, rect_int_set;
	float old_gamma; // the selected layer's gamma before a "Gamma" line

	// The replay in progress (depth 0: none)
	int depth;
	int trust;                    // line_trust_t of the outermost replay
	char root[VN_PATH_MAX];       // its folder, resolved: where a confined Save may write
	const char *file;             // the file name shown in messages
	int64_t line_no;              // 1-based number of the line being run
	int64_t bytes_left;           // bytes of the file after the current line
	int64_t reports;              // problems reported in it so far
	std::vector<int64_t> refused; // numbers of the lines of the outermost file that were refused, ascending
	// its "Open" and "Import" lines that named their file by a relative path, ascending: each with its text
	// naming the file by the absolute path that was opened, as the running history records it
	std::vector<std::pair<int64_t, std::string>> opened_as;
	char missing[VN_PATH_MAX];       // the first file an "Open" or "Import" line of it did not find ("": none)
	int64_t stopped;                 // the outermost replay was stopped after this many lines (0: it ran through)
	std::atomic<int> refresh_posted; // a line ran off the main thread: its editor refresh is due

	// Called after each line of the outermost replay with the share of its bytes replayed; 1 stops the replay
	// there (a quit asked meanwhile). NULL: a replay always runs through. Set by the editor at start-up.
	int (*between_lines)(double done);
	// Called on the main thread every few milliseconds while a line of the outermost replay loads its file (on a
	// thread of its own then); 1 stops the load and the replay at that line, which counts as run. NULL: the line
	// loads on the replay's thread. Set by the editor at start-up.
	int (*while_loading)(void);
	int loading;      // such a load runs (main thread)
	int load_stopped; // while_loading stopped the last line's load
	// the lines of a loaded file's reception run: its load's memory check counted the document they make, which
	// they do not check again
	int receiving;
} interp_state_t;

extern interp_state_t interp;

// The folder of the current document: relative paths of lines are taken from it.
extern char current_doc_directory[VN_PATH_MAX];

// Runs one line (without its "\n") on the sound state and its document. title receives a "Title" (TITLE_SIZE
// bytes) or is NULL; *redraw is set to 1 for every line handled (redraw may be NULL); look_ahead is the next line
// of the file being replayed, the data of a Base85 line, or NULL. Problems are reported on stderr and the line
// then changes nothing.
void run_line(char *line, sound_t *s, char *title, int *redraw, char *look_ahead);
// What this thread's last line came to. unknown: it began with a word of letters that names no command (nor
// "Time"), so it changed nothing; reported: a problem of the line was printed on stderr (the last of them is then
// the thread's wrf_last_stderr, unless a later message of the same line followed it).
extern thread_local int interp_last_line_unknown, interp_last_line_reported;
// 1 when this thread's last line was refused: unknown, or a problem of it was reported (and it was not applied).
int interp_line_refused(void);
// The first problem reported of this thread's last refused line, without its place or final newline ("" when none):
// the words a box in the window shows.
const char *interp_line_refusal(void);
// The result of this thread's last "Save" line: 1 written, 0 refused or failed, -1 none yet.
extern thread_local int interp_last_save_ok;
// The "Save" lines of --script batches that were refused or failed; the editor then exits with an error.
extern std::atomic<int> interp_failed_saves;
// The lines of --script batches that were refused (unknown or reported); the editor then exits with an error.
extern std::atomic<int> interp_script_refused;

// Replays lines[0..count) as the lines of file_name, each with the next one as look-ahead, receiving a loaded file
// after each line. trust and folder (the file's folder, for confined Saves) apply unless a replay is already in
// progress, whose rule and folder the nested one keeps. Messages about a line begin "file:line: ". Returns the
// number of lines run: fewer than count when interp.between_lines stopped the outermost replay, which
// interp.stopped then says.
int64_t replay_lines(char **lines, int64_t count, const char *file_name, const char *folder, sound_t *s, char *title,
                     int *redraw, int trust);
// Reads the file (CR LF as LF) and replays it as above; current_doc_directory becomes its folder. A NUL byte ends
// the text of its line, which is said ("file:line: ..."). -1 when it cannot be read. The numbers of the lines that
// were refused are left in interp.refused when the replay was the outermost one.
int64_t replay_file(const char *path, sound_t *s, char *title, int *redraw, int trust);

// The load that a typed "Open" or "Import" line asks for.
typedef struct
{
	int is_import;          // "Import": a new layer
	int h_mode, v_mode;     // an import's fitting: 0 crop, 1 fit, 2 extend
	char path[VN_PATH_MAX]; // the file, resolved
} interp_load_t;
// 1 with *load filled when line is an "Open" or "Import" line naming a regular file, not a project, that it would
// load (resolved from current_doc_directory as its run resolves it); 0 otherwise, which running the line answers.
int interp_load_line(const char *line, interp_load_t *load);

// On the main thread: performs the editor refresh that lines run on another thread posted. Nothing otherwise.
void interp_poll_refresh(sound_t *s);

// Makes run_line the interpreter of recorded lines (recording_hooks.run_line).
void interp_install(void);
// Puts the interpreter's state back to its start values (tests, a new session).
void interp_reset(void);
// Makes the calling thread the main thread of the refresh (the thread that constructs the program's statics is,
// at first).
void interp_set_main_thread(void);
// 1 on that thread.
int interp_on_main_thread(void);
