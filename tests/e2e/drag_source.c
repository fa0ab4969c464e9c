/* A window to drag files from: the whole window is a drag source offering
 * "text/uri-list" with the files named on the command line. Used by the
 * end-to-end tests, which press on it and move the pointer away with
 * xdotool. */
#include <gtk/gtk.h>

static gchar **uris;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *selection,
                             guint info, guint time, gpointer data) {
    (void)widget, (void)context, (void)info, (void)time, (void)data;
    gtk_selection_data_set_uris(selection, uris);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        g_printerr("usage: %s FILE...\n", argv[0]);
        return 2;
    }
    uris = g_new0(gchar *, argc);
    for (int i = 1; i < argc; ++i) {
        GError *error = NULL;
        gchar *absolute = g_canonicalize_filename(argv[i], NULL);
        uris[i - 1] = g_filename_to_uri(absolute, NULL, &error);
        g_free(absolute);
        if (!uris[i - 1]) {
            g_printerr("%s: %s\n", argv[i], error->message);
            return 2;
        }
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
    GtkTargetEntry targets[] = {{(gchar *)"text/uri-list", 0, 0}};
    gtk_drag_source_set(window, GDK_BUTTON1_MASK, targets, G_N_ELEMENTS(targets), GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    g_strfreev(uris);
    return 0;
}
