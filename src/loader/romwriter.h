/* The loader library's exported interface. The main program loads the library by file name
 * from its own folder and calls _DealerTool; the command-line tool calls the headless export. */
#ifndef ROMWRITER_H
#define ROMWRITER_H

#if defined(_WIN32)
#define ROMWRITER_API __declspec(dllexport)
#define ROMWRITER_CALL __stdcall
#else
#define ROMWRITER_API __attribute__((visibility("default")))
#define ROMWRITER_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A memo line; replacesLast is 1 when the line replaces the previous one (the growing row of
 * retry dots), else 0. */
typedef void (*romwriter_memo_fn)(void* user, const char* line, int replacesLast);
typedef void (*romwriter_progress_fn)(void* user, int position, int maximum);

/* Result of the window entries when the library was built without a window system. */
#define ROMWRITER_NO_WINDOWS (-1)
/* Result when the library itself failed (out of memory and the like). */
#define ROMWRITER_INTERNAL_ERROR (-2)

/* Shows the loading dialog and programs the image; returns when the user closed the dialog.
 * 0, or ROMWRITER_NO_WINDOWS. */
ROMWRITER_API int ROMWRITER_CALL _DealerTool(const char* imageFile, const char* portName,
                                             const char* languageFile, const char* languageSection);
/* The library's own window: pick image, port and ECU type, then load. */
ROMWRITER_API int ROMWRITER_CALL _CalibrationTool(void);
/* Kept for callers that look it up; never set. */
ROMWRITER_API extern void* _LoaderDlg;

/* Runs the programming sequence without a window and returns its result code (0 programmed,
 * 1 image not opened, 2 no communication, 3 self check failed, 4 writing failed: too many
 * transmission errors or a chunk the ECU did not accept, 5 image without data, 6 erase failed,
 * 7 security access failed, 8 identification failed, 9 image with checksum errors; 1, 5 and 9
 * are given before the port is opened). portName is a COM name or a device path. languageFile and
 * languageSection may be null for the English texts. memo and progress may be null. */
ROMWRITER_API int romwriter_flash_headless(const char* imageFile, const char* portName,
                                           unsigned char ecuAddress, const char* languageFile,
                                           const char* languageSection, romwriter_memo_fn memo,
                                           romwriter_progress_fn progress, void* user);
/* Reads an image as the programming does, without contacting anything: block is called for
 * every code block in ascending order (first and last address, SHA-256 of its bytes as
 * lower-case hex), badLine for every line that failed its check. 0 when the file was read,
 * 1 when it could not be opened. Either callback may be null. */
typedef void (*romwriter_block_fn)(void* user, unsigned int start, unsigned int end,
                                   const char* sha256);
typedef void (*romwriter_bad_line_fn)(void* user, long line);
ROMWRITER_API int romwriter_read_image(const char* imageFile, romwriter_block_fn block,
                                       romwriter_bad_line_fn badLine, void* user);
/* The library's version, e.g. "0.1.0". */
ROMWRITER_API const char* romwriter_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ROMWRITER_H */
