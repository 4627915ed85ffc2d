-- The demo registry: split-number schema on Firebird, with the marker table, the serial-number
-- generator and franking rows. @YEAR@ and @LASTYEAR@ are filled in by scripts/demo.
CREATE TABLE iktato (
    id INTEGER NOT NULL PRIMARY KEY,
    savedate TIMESTAMP NOT NULL,
    ikt_ev INTEGER,
    ikt_sorszam INTEGER,
    ikt_alszam INTEGER,
    targy VARCHAR(80),
    fr_id INTEGER
);
CREATE TABLE franking (
    id INTEGER NOT NULL PRIMARY KEY,
    iktato VARCHAR(30),
    dij INTEGER
);
CREATE TABLE dead_records (id INTEGER NOT NULL PRIMARY KEY, iktato_id INTEGER);
CREATE GENERATOR gen_id_ikt_sorszam;

-- Last year's entries: the year change leaves them alone.
INSERT INTO iktato VALUES (1, '@LASTYEAR@-11-03 09:12:00', @LASTYEAR@, 1181, 1, 'Árajánlat kérése', 1);
INSERT INTO iktato VALUES (2, '@LASTYEAR@-11-28 14:40:00', @LASTYEAR@, 1182, 1, 'Szerződés módosítás', 2);
INSERT INTO iktato VALUES (3, '@LASTYEAR@-12-15 10:05:00', @LASTYEAR@, 1183, 2, 'Számla', NULL);
INSERT INTO iktato VALUES (4, '@LASTYEAR@-12-30 16:20:00', @LASTYEAR@, 1184, 1, 'Évzáró jelentés', 3);

-- Saved since 1 January, still numbered on from last year: these get @YEAR@/1, @YEAR@/2 ...
INSERT INTO iktato VALUES (5, '@YEAR@-01-02 08:31:00', @LASTYEAR@, 1185, 1, 'Újévi köszöntő', 4);
INSERT INTO iktato VALUES (6, '@YEAR@-01-02 11:02:00', @LASTYEAR@, 1186, 1, 'Beszerzési igény', 5);
INSERT INTO iktato VALUES (7, '@YEAR@-01-03 09:45:00', @LASTYEAR@, 1187, 2, 'Hiánypótlás', 6);
INSERT INTO iktato VALUES (8, '@YEAR@-01-03 13:17:00', @LASTYEAR@, 1188, 1, 'Tájékoztató levél', NULL);
INSERT INTO iktato VALUES (9, '@YEAR@-01-04 10:00:00', @LASTYEAR@, 1189, 1, 'Meghívó', 7);
INSERT INTO iktato VALUES (10, '@YEAR@-01-05 15:30:00', @LASTYEAR@, 1190, 3, 'Jegyzőkönyv', 8);
INSERT INTO iktato VALUES (11, '@YEAR@-01-06 08:05:00', @LASTYEAR@, 1191, 1, 'Kérelem', 9);
INSERT INTO iktato VALUES (12, '@YEAR@-01-06 12:44:00', @LASTYEAR@, 1192, 1, 'Határozat', 10);

INSERT INTO franking VALUES (1, '@LASTYEAR@/1181', 350);
INSERT INTO franking VALUES (2, '@LASTYEAR@/1182', 350);
INSERT INTO franking VALUES (3, '@LASTYEAR@/1184', 520);
INSERT INTO franking VALUES (4, '@LASTYEAR@/1185', 350);
INSERT INTO franking VALUES (5, '@LASTYEAR@/1186', 350);
INSERT INTO franking VALUES (6, '@LASTYEAR@/1187', 520);
INSERT INTO franking VALUES (7, '@LASTYEAR@/1189', 350);
INSERT INTO franking VALUES (8, '@LASTYEAR@/1190', 760);
INSERT INTO franking VALUES (9, '@LASTYEAR@/1191', 350);
INSERT INTO franking VALUES (10, '@LASTYEAR@/1192', 350);

SET GENERATOR gen_id_ikt_sorszam TO 1192;
COMMIT;
