-- Pilots (a name and the hash of their secret) and their verified runs, one row each. The
-- replay a run was verified from and the ghost derived from it are kept as base64 text, which
-- both stores hold alike.
CREATE TABLE pilots (
  id {id},
  name TEXT NOT NULL UNIQUE,
  secret_hash TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE runs (
  id {id},
  pilot_id BIGINT NOT NULL REFERENCES pilots (id),
  track TEXT NOT NULL,
  hundredths BIGINT NOT NULL,
  model TEXT NOT NULL,
  flown TEXT NOT NULL,
  replay TEXT NOT NULL,
  ghost TEXT NOT NULL
);
CREATE INDEX runs_by_track_time ON runs (track, hundredths, id);
CREATE INDEX runs_by_pilot_track ON runs (pilot_id, track, hundredths, id);
