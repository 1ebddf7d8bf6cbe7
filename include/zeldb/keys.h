/*
** zeldb/keys.h - the names of the keys and parameters of the database,
** generated from content/shipped.zdl by the description compiler: do not edit.
**
** ZELDB_KEY_name is a key, to pass as dwKey to the function of the family
** named in its comment (internal keys are answered inside option lists
** and are no function's); ZELDB_PARAM_name is the index of an integer
** parameter (pIntParams), ZELDB_STRING_PARAM_name that of a string
** parameter (ppStringParams).
**
** Each key's comment says what it holds, what it answers (the kind and
** the size of its value) and every parameter that some setting makes it
** read: with cIntParams and cStringParams as large as it says, the key
** never answers DBR_NO_PARAM or DBR_NO_STRING_PARAM.  The reference of
** the keys (docs/keys.md) lists every key, named or not.
*/
#ifndef ZELDB_KEYS_H
#define ZELDB_KEYS_H

/* The largest answer of any key a function answers, in bytes: a buffer
** this large is never too small. */
#define ZELDB_LARGEST_ANSWER 516                    /* bytes */
/* Parameters enough for every key: with cIntParams and cStringParams
** this large no key answers DBR_NO_PARAM or DBR_NO_STRING_PARAM. */
#define ZELDB_INT_PARAMS_NEEDED 31                  /* cIntParams */
#define ZELDB_STRING_PARAMS_NEEDED 5                /* cStringParams */
/* Keys that read the printer's data, and so answer DBR_NO_PRINTER without
** a printer: none.  Keys that read the user's locale: none. */

/* Keys: family and number, what the key holds (its unit), what it answers
** and what it reads. */
/* Root 0x0002: version of the database.  Answers text, 10 bytes; reads no
** parameter. */
#define ZELDB_KEY_VERSION 0x0002
/* Root 0x0003: file name of the database library.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_DATABASE_LIBRARY_FILE 0x0003
/* Root 0x0008: printer-data value name by value-name number (i0).  Answers
** text, 22 to 50 bytes; reads i0 (cIntParams 1 or more). */
#define ZELDB_KEY_PRINTER_DATA_VALUE_NAME 0x0008
/* Root 0x0010: file name of the help file.  Answers text, 24 bytes; reads
** no parameter. */
#define ZELDB_KEY_HELP_FILE 0x0010
/* Root 0x0012: printer-data value name of a three-letter status code (s0).
**  Answers text, 22 bytes; reads s0 (cStringParams 1 or more). */
#define ZELDB_KEY_STATUS_VALUE_NAME 0x0012
/* Root 0x0013: file name of the user-interface library.  Answers text, 24
** bytes; reads no parameter. */
#define ZELDB_KEY_UI_LIBRARY_FILE 0x0013
/* Root 0x0014: file name of the language monitor.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_LANGUAGE_MONITOR_FILE 0x0014
/* Root 0x0018: file name of the maintenance tool.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_MAINTENANCE_TOOL_FILE 0x0018
/* Root 0x0019: name of the printer port driver.  Answers text, 60 bytes;
** reads no parameter. */
#define ZELDB_KEY_PORT_DRIVER_NAME 0x0019
/* Root 0x001D: file name of the settings file.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_SETTINGS_FILE 0x001D
/* Drv 0x1001: printable width and height of a paper size (1/100 mm). 
** Answers int16 or uint16, 8 bytes; reads i28 (cIntParams 29 or more). */
#define ZELDB_KEY_PRINTABLE_AREA 0x1001
/* Drv 0x1002: margins of a paper size (1/100 mm).  Answers int16, 8 bytes;
** reads i28 (cIntParams 29 or more). */
#define ZELDB_KEY_PAPER_MARGINS 0x1002
/* Drv 0x1003: width and height of a paper size (1/100 mm).  Answers int16
** or uint16, 8 bytes; reads i28 (cIntParams 29 or more). */
#define ZELDB_KEY_PAPER_SIZE 0x1003
/* Drv 0x1004: printable area of the user-defined size (left, width, top,
** length) (1/100 mm).  Answers computed custom printable area, 16 bytes;
** reads i28, i29, i30 (cIntParams 31 or more). */
#define ZELDB_KEY_CUSTOM_PRINTABLE_AREA 0x1004
/* Drv 0x1010: paper sizes that have a printable area, as an option list. 
** Answers option list, 220 bytes; reads i28 (cIntParams 29 or more). */
#define ZELDB_KEY_PAPER_SIZES_WITH_AREA 0x1010
/* Drv 0x1011: every paper size, as an option list.  Answers option list,
** 360 bytes; reads i28 (cIntParams 29 or more). */
#define ZELDB_KEY_PAPER_SIZES 0x1011
/* Drv 0x1032: printable area from parameters 25, 26 and 5 (left, width,
** top, length) (1/100 mm).  Answers computed paper printable area, 16
** bytes; reads i5, i25, i26 (cIntParams 27 or more). */
#define ZELDB_KEY_PAPER_AREA 0x1032
/* Drv 0x1033: printable length of a paper size (1/60 inch).  Answers int16
** or uint8 or computed printable length, 4 bytes; reads i28, i29, i30
** (cIntParams 31 or more). */
#define ZELDB_KEY_PRINTABLE_LENGTH 0x1033
/* internal 0x500E: string id of a paper size's name.  Answers int16, 4
** bytes; reads i28 (cIntParams 29 or more). */
#define ZELDB_KEY_PAPER_STRING_ID 0x500E
/* Drv 0x1007: colour depth of a print mode.  Answers int8, 4 bytes; reads
** i4, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_COLOUR_DEPTH 0x1007
/* Drv 0x1008: vertical and horizontal resolution (dots per inch).  Answers
** int16 or uint8, 8 bytes; reads i4, i5, i6, i8, i9 (cIntParams 10 or
** more). */
#define ZELDB_KEY_RESOLUTION 0x1008
/* Drv 0x100C: print modes offered, as an option list.  Answers option
** list, 60 bytes; reads i4 (cIntParams 5 or more). */
#define ZELDB_KEY_PRINT_MODES_OFFERED 0x100C
/* Drv 0x100E: media types offered, as an option list.  Answers option
** list, 100 to 200 bytes; reads i4, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_MEDIA_OFFERED 0x100E
/* Drv 0x1012: ink choices offered, as an option list.  Answers option
** list, 40 bytes; reads i5 (cIntParams 6 or more). */
#define ZELDB_KEY_INKS_OFFERED 0x1012
/* Drv 0x1014: values of the option cascade's last level, as an option
** list.  Answers option list, 40 to 60 bytes; reads i4, i5, i8, i9
** (cIntParams 10 or more). */
#define ZELDB_KEY_CASCADE_LAST_OFFERED 0x1014
/* Drv 0x1016: print qualities offered, as an option list.  Answers option
** list, 40 to 100 bytes; reads i4, i5, i8, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_QUALITIES_OFFERED 0x1016
/* Drv 0x1017: every print quality, as an option list.  Answers option
** list, 100 bytes; reads i4, i5, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_ALL_QUALITIES 0x1017
/* Drv 0x103A: number of a print mode.  Answers int8, 4 bytes; reads i4
** (cIntParams 5 or more). */
#define ZELDB_KEY_MODE_NUMBER 0x103A
/* internal 0x5002: default ink choice (item, mark).  Answers int8, 8
** bytes; reads i5 (cIntParams 6 or more). */
#define ZELDB_KEY_INK_DEFAULT 0x5002
/* internal 0x5003: default print mode (item, mark).  Answers int8, 8
** bytes; reads no parameter. */
#define ZELDB_KEY_PRINT_MODE_DEFAULT 0x5003
/* internal 0x5004: default media type (item, mark).  Answers int8, 8
** bytes; reads i4, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_MEDIA_DEFAULT 0x5004
/* internal 0x5005: default print quality (item, mark).  Answers int8, 8
** bytes; reads i4, i5, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_QUALITY_DEFAULT 0x5005
/* internal 0x5006: quality level of a print quality.  Answers int8, 4
** bytes; reads i4, i5, i8, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_QUALITY_LEVEL 0x5006
/* internal 0x5007: ink density offset of a print quality.  Answers int8, 4
** bytes; reads i4, i5, i8, i9 (cIntParams 10 or more). */
#define ZELDB_KEY_INK_DENSITY_OFFSET 0x5007
/* internal 0x5008: a piece of a printer command sequence.  Answers bytes
** or computed page format command, 1 to 25 bytes; reads i0, i4, i5, i6,
** i7, i8, i9, i18, i19, i20, i28, i29, i30 (cIntParams 31 or more). */
#define ZELDB_KEY_COMMAND_PART 0x5008
/* internal 0x500B: flag of a print mode.  Answers int8, 4 bytes; reads i4
** (cIntParams 5 or more). */
#define ZELDB_KEY_MODE_FLAG 0x500B
/* internal 0x500C: string id of a print mode's name.  Answers int16, 4
** bytes; reads i4 (cIntParams 5 or more). */
#define ZELDB_KEY_MODE_STRING_ID 0x500C
/* internal 0x500D: default of the option cascade's last level (item,
** mark).  Answers int8, 8 bytes; reads i4, i5, i8, i9 (cIntParams 10 or
** more). */
#define ZELDB_KEY_CASCADE_LAST_DEFAULT 0x500D
/* Drv 0x101F: file name of the colour profile.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_COLOUR_PROFILE_FILE 0x101F
/* Drv 0x1035: file name of the page-layout library.  Answers text, 24
** bytes; reads no parameter. */
#define ZELDB_KEY_PAGE_LAYOUT_LIBRARY_FILE 0x1035
/* Drv 0x103B: file name of the rendering library.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_RENDERING_LIBRARY_FILE 0x103B
/* Drv 0x1047: file name of the colour-matching library.  Answers text, 24
** bytes; reads no parameter. */
#define ZELDB_KEY_COLOUR_MATCHING_LIBRARY_FILE 0x1047
/* Drv 0x1048: file name of the graphics driver.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_GRAPHICS_DRIVER_FILE 0x1048
/* LM 0x2001: status display of a cartridge: (1, icon, text, detail,
** 10101), or 0.  Answers int8 or int16, 4 to 20 bytes; reads i0, i1
** (cIntParams 2 or more), s1, s4 (cStringParams 5 or more). */
#define ZELDB_KEY_CARTRIDGE_STATUS_DISPLAY 0x2001
/* LM 0x2009: 1 for a model identifier that this database describes (s0). 
** Answers int8, 4 bytes; reads s0 (cStringParams 1 or more). */
#define ZELDB_KEY_MODEL_SUPPORTED 0x2009
/* LM 0x200F: status class of a cartridge code.  Answers int8, 4 bytes;
** reads s1 (cStringParams 2 or more). */
#define ZELDB_KEY_CARTRIDGE_STATUS_CLASS 0x200F
/* LM 0x201A: file name of the status library.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_STATUS_LIBRARY_FILE 0x201A
/* LM 0x202B: file name of the status monitor.  Answers text, 24 bytes;
** reads no parameter. */
#define ZELDB_KEY_STATUS_MONITOR_FILE 0x202B
/* LM 0x202D: 1 for a maintenance operation that the status monitor runs
** itself.  Answers int8, 4 bytes; reads s4 (cStringParams 5 or more). */
#define ZELDB_KEY_MONITOR_RUNS_OPERATION 0x202D
/* Mnt 0x3001: maintenance menu: six entries of ten numbers.  Answers
** int16, 240 bytes; reads no parameter. */
#define ZELDB_KEY_MAINTENANCE_MENU 0x3001
/* Mnt 0x3003: maintenance sequences by command number.  Answers int16, 516
** bytes; reads no parameter. */
#define ZELDB_KEY_MAINTENANCE_SEQUENCES 0x3003
/* Mnt 0x300B: maintenance command text by command number (i0).  Answers
** bytes, 8 to 22 bytes; reads i0 (cIntParams 1 or more). */
#define ZELDB_KEY_MAINTENANCE_COMMAND 0x300B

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
