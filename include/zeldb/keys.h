/*
** zeldb/keys.h - the names of the keys and parameters of the database,
** generated from content/shipped.zdl by the description compiler: do not edit.
**
** ZELDB_KEY_name is a key, to pass as dwKey to the function of the family
** named in its comment (internal keys are answered inside option lists
** and are no function's); ZELDB_PARAM_name is the index of an integer
** parameter (pIntParams), ZELDB_STRING_PARAM_name that of a string
** parameter (ppStringParams).
*/
#ifndef ZELDB_KEYS_H
#define ZELDB_KEYS_H

/* Keys: family, what the key holds, its unit. */
#define ZELDB_KEY_VERSION 0x0002                    /* Root: version of the database */
#define ZELDB_KEY_DATABASE_LIBRARY_FILE 0x0003      /* Root: file name of the database library */
#define ZELDB_KEY_PRINTER_DATA_VALUE_NAME 0x0008    /* Root: printer-data value name by value-name number (i0) */
#define ZELDB_KEY_HELP_FILE 0x0010                  /* Root: file name of the help file */
#define ZELDB_KEY_STATUS_VALUE_NAME 0x0012          /* Root: printer-data value name of a three-letter status code (s0) */
#define ZELDB_KEY_UI_LIBRARY_FILE 0x0013            /* Root: file name of the user-interface library */
#define ZELDB_KEY_LANGUAGE_MONITOR_FILE 0x0014      /* Root: file name of the language monitor */
#define ZELDB_KEY_MAINTENANCE_TOOL_FILE 0x0018      /* Root: file name of the maintenance tool */
#define ZELDB_KEY_PORT_DRIVER_NAME 0x0019           /* Root: name of the printer port driver */
#define ZELDB_KEY_SETTINGS_FILE 0x001D              /* Root: file name of the settings file */
#define ZELDB_KEY_PRINTABLE_AREA 0x1001             /* Drv: printable width and height of a paper size (1/100 mm) */
#define ZELDB_KEY_PAPER_MARGINS 0x1002              /* Drv: margins of a paper size (1/100 mm) */
#define ZELDB_KEY_PAPER_SIZE 0x1003                 /* Drv: width and height of a paper size (1/100 mm) */
#define ZELDB_KEY_CUSTOM_PRINTABLE_AREA 0x1004      /* Drv: printable area of the user-defined size (left, width, top, length) (1/100 mm) */
#define ZELDB_KEY_PAPER_SIZES_WITH_AREA 0x1010      /* Drv: paper sizes that have a printable area, as an option list */
#define ZELDB_KEY_PAPER_SIZES 0x1011                /* Drv: every paper size, as an option list */
#define ZELDB_KEY_PAPER_AREA 0x1032                 /* Drv: printable area from parameters 25, 26 and 5 (left, width, top, length) (1/100 mm) */
#define ZELDB_KEY_PRINTABLE_LENGTH 0x1033           /* Drv: printable length of a paper size (1/60 inch) */
#define ZELDB_KEY_PAPER_STRING_ID 0x500E            /* internal: string id of a paper size's name */
#define ZELDB_KEY_COLOUR_DEPTH 0x1007               /* Drv: colour depth of a print mode */
#define ZELDB_KEY_RESOLUTION 0x1008                 /* Drv: vertical and horizontal resolution (dots per inch) */
#define ZELDB_KEY_PRINT_MODES_OFFERED 0x100C        /* Drv: print modes offered, as an option list */
#define ZELDB_KEY_MEDIA_OFFERED 0x100E              /* Drv: media types offered, as an option list */
#define ZELDB_KEY_INKS_OFFERED 0x1012               /* Drv: ink choices offered, as an option list */
#define ZELDB_KEY_CASCADE_LAST_OFFERED 0x1014       /* Drv: values of the option cascade's last level, as an option list */
#define ZELDB_KEY_QUALITIES_OFFERED 0x1016          /* Drv: print qualities offered, as an option list */
#define ZELDB_KEY_ALL_QUALITIES 0x1017              /* Drv: every print quality, as an option list */
#define ZELDB_KEY_MODE_NUMBER 0x103A                /* Drv: number of a print mode */
#define ZELDB_KEY_INK_DEFAULT 0x5002                /* internal: default ink choice (item, mark) */
#define ZELDB_KEY_PRINT_MODE_DEFAULT 0x5003         /* internal: default print mode (item, mark) */
#define ZELDB_KEY_MEDIA_DEFAULT 0x5004              /* internal: default media type (item, mark) */
#define ZELDB_KEY_QUALITY_DEFAULT 0x5005            /* internal: default print quality (item, mark) */
#define ZELDB_KEY_QUALITY_LEVEL 0x5006              /* internal: quality level of a print quality */
#define ZELDB_KEY_INK_DENSITY_OFFSET 0x5007         /* internal: ink density offset of a print quality */
#define ZELDB_KEY_COMMAND_PART 0x5008               /* internal: a piece of a printer command sequence */
#define ZELDB_KEY_MODE_FLAG 0x500B                  /* internal: flag of a print mode */
#define ZELDB_KEY_MODE_STRING_ID 0x500C             /* internal: string id of a print mode's name */
#define ZELDB_KEY_CASCADE_LAST_DEFAULT 0x500D       /* internal: default of the option cascade's last level (item, mark) */
#define ZELDB_KEY_COLOUR_PROFILE_FILE 0x101F        /* Drv: file name of the colour profile */
#define ZELDB_KEY_PAGE_LAYOUT_LIBRARY_FILE 0x1035   /* Drv: file name of the page-layout library */
#define ZELDB_KEY_RENDERING_LIBRARY_FILE 0x103B     /* Drv: file name of the rendering library */
#define ZELDB_KEY_COLOUR_MATCHING_LIBRARY_FILE 0x1047 /* Drv: file name of the colour-matching library */
#define ZELDB_KEY_GRAPHICS_DRIVER_FILE 0x1048       /* Drv: file name of the graphics driver */
#define ZELDB_KEY_CARTRIDGE_STATUS_DISPLAY 0x2001   /* LM: status display of a cartridge: (1, icon, text, detail, 10101), or 0 */
#define ZELDB_KEY_MODEL_SUPPORTED 0x2009            /* LM: 1 for a model identifier that this database describes (s0) */
#define ZELDB_KEY_CARTRIDGE_STATUS_CLASS 0x200F     /* LM: status class of a cartridge code */
#define ZELDB_KEY_STATUS_LIBRARY_FILE 0x201A        /* LM: file name of the status library */
#define ZELDB_KEY_STATUS_MONITOR_FILE 0x202B        /* LM: file name of the status monitor */
#define ZELDB_KEY_MONITOR_RUNS_OPERATION 0x202D     /* LM: 1 for a maintenance operation that the status monitor runs itself */
#define ZELDB_KEY_MAINTENANCE_MENU 0x3001           /* Mnt: maintenance menu: six entries of ten numbers */
#define ZELDB_KEY_MAINTENANCE_SEQUENCES 0x3003      /* Mnt: maintenance sequences by command number */
#define ZELDB_KEY_MAINTENANCE_COMMAND 0x300B        /* Mnt: maintenance command text by command number (i0) */

/* Integer parameters: indexes into pIntParams. */
#define ZELDB_PARAM_MODE 4                          /* print mode (items of key 0x100C) */
#define ZELDB_PARAM_MEDIA_TYPE 5                    /* media type code (items of key 0x100E) */
#define ZELDB_PARAM_DIRECTION 6                     /* print direction */
#define ZELDB_PARAM_INK_CHOICE 7                    /* ink choice (items of key 0x1012) */
#define ZELDB_PARAM_QUALITY 8                       /* print quality (items of key 0x1016) */
#define ZELDB_PARAM_SUB_MODE 9                      /* sub-mode of the print mode */
#define ZELDB_PARAM_AREA_WIDTH 25                   /* paper width for the printable area of key 0x1032, 1/100 mm */
#define ZELDB_PARAM_AREA_LENGTH 26                  /* paper length for the printable area of key 0x1032, 1/100 mm */
#define ZELDB_PARAM_PAPER_CODE 28                   /* paper-size code (items of key 0x1011) */
#define ZELDB_PARAM_CUSTOM_WIDTH 29                 /* width of the user-defined paper size (code 256), 1/100 mm */
#define ZELDB_PARAM_CUSTOM_LENGTH 30                /* length of the user-defined paper size (code 256), 1/100 mm */

/* String parameters: indexes into ppStringParams. */
#define ZELDB_STRING_PARAM_CARTRIDGE_CODE 1         /* two-letter cartridge code */
#define ZELDB_STRING_PARAM_OPERATION 4              /* name of a maintenance operation */

#endif /* ZELDB_KEYS_H */
