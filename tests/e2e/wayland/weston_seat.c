/* A weston module that gives a headless compositor a seat with a keyboard and a pointer,
 * driven by lines written to the FIFO named in ORVANE_WESTON_INPUT:
 *
 *   key CODE 1|0        an evdev key code pressed or released
 *   move X Y            the pointer to a place of the global space (logical pixels)
 *   button CODE 1|0     an evdev button (272 is the primary one) pressed or released
 *
 * The events enter weston where a backend's input devices would, so clients get ordinary
 * wl_keyboard and wl_pointer events with the compositor's own serials, focus follows the
 * pointer and the shell's moves and popup grabs see a real button. */

#include <libweston/libweston.h>
#include <libweston/zalloc.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server-core.h>

/* Exported by libweston for its backends; their header is not installed. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_pointer(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void weston_seat_release(struct weston_seat *seat);
void notify_motion_absolute(struct weston_seat *seat, const struct timespec *time, double x, double y);
void notify_button(struct weston_seat *seat, const struct timespec *time, int32_t button,
		   enum wl_pointer_button_state state);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
		enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
void notify_pointer_frame(struct weston_seat *seat);

int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]);

struct test_seat {
	struct weston_seat seat;
	struct wl_event_source *source;
	struct wl_listener destroy;
	int fd;
	char pending[4096];
	size_t used;
};

static void
run_line(struct test_seat *input, const char *line)
{
	struct timespec now;
	char verb[16];
	double a = 0, b = 0;

	clock_gettime(CLOCK_MONOTONIC, &now);
	if (sscanf(line, "%15s %lf %lf", verb, &a, &b) < 1)
		return;
	if (strcmp(verb, "key") == 0) {
		notify_key(&input->seat, &now, (uint32_t)a,
			   b != 0 ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
			   STATE_UPDATE_AUTOMATIC);
	} else if (strcmp(verb, "move") == 0) {
		notify_motion_absolute(&input->seat, &now, a, b);
		notify_pointer_frame(&input->seat);
	} else if (strcmp(verb, "button") == 0) {
		notify_button(&input->seat, &now, (int32_t)a,
			      b != 0 ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
		notify_pointer_frame(&input->seat);
	} else {
		weston_log("orvane test seat: unknown line '%s'\n", line);
	}
}

static int
on_readable(int fd, uint32_t mask, void *data)
{
	struct test_seat *input = data;
	ssize_t n;
	char *end;

	(void)mask;
	n = read(fd, input->pending + input->used, sizeof input->pending - input->used - 1);
	if (n <= 0)
		return 0;
	input->used += (size_t)n;
	input->pending[input->used] = '\0';
	while ((end = strchr(input->pending, '\n'))) {
		*end = '\0';
		run_line(input, input->pending);
		input->used -= (size_t)(end + 1 - input->pending);
		memmove(input->pending, end + 1, input->used + 1);
	}
	if (input->used == sizeof input->pending - 1)
		input->used = 0; /* a line longer than any command */
	return 0;
}

static void
on_compositor_destroy(struct wl_listener *listener, void *data)
{
	struct test_seat *input = wl_container_of(listener, input, destroy);

	(void)data;
	wl_event_source_remove(input->source);
	close(input->fd);
	weston_seat_release(&input->seat);
	free(input);
}

WL_EXPORT int
wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	const char *path = getenv("ORVANE_WESTON_INPUT");
	struct test_seat *input;

	(void)argc;
	(void)argv;
	if (!path) {
		weston_log("orvane test seat: ORVANE_WESTON_INPUT names no FIFO\n");
		return -1;
	}
	input = zalloc(sizeof *input);
	if (!input)
		return -1;
	/* Read and write, so the FIFO never reads as closed between the test's writes. */
	input->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (input->fd < 0) {
		weston_log("orvane test seat: cannot open %s: %s\n", path, strerror(errno));
		free(input);
		return -1;
	}
	weston_seat_init(&input->seat, compositor, "orvane-test");
	if (weston_seat_init_pointer(&input->seat) < 0 ||
	    weston_seat_init_keyboard(&input->seat, NULL) < 0) {
		weston_log("orvane test seat: no pointer or keyboard\n");
		weston_seat_release(&input->seat);
		close(input->fd);
		free(input);
		return -1;
	}
	input->source = wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), input->fd,
					     WL_EVENT_READABLE, on_readable, input);
	input->destroy.notify = on_compositor_destroy;
	wl_signal_add(&compositor->destroy_signal, &input->destroy);
	weston_log("orvane test seat: reading %s\n", path);
	return 0;
}
