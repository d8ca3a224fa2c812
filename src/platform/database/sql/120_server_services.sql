-- Tables the data server's session services write: who is connected and doing what (admins read it,
-- and the load balancer counts sessions per server), exception reports sent by clients, and the
-- world manufacturer identifiers the VIN decoder names makers by.

create table app_session_activity (
  session_key varchar(160) primary key,        -- server public address + '#' + session number
  server varchar(128) not null,                -- the server's public address
  app_user_id bigint,
  login_domain varchar(32),
  user_name varchar(64),
  app_name varchar(64),
  app_version varchar(32),
  client_address varchar(64),
  connected_at timestamp(0),
  activity varchar(512),
  activity_at timestamp(0)
);
create index app_session_activity_server on app_session_activity (server);

create table app_exception_reports (
  id bigserial primary key,
  reported_at timestamp(0) not null,
  app_user_id bigint,
  client_address varchar(64),
  client_name varchar(64),
  client_version varchar(32),
  active_tab_caption varchar(256),
  active_window_caption varchar(256),          -- NULL when no window was active
  last_logit text,
  user_name varchar(64),
  user_domain varchar(32),
  stack text,
  context text
);

create table vin_wmi (
  wmi varchar(6) primary key,                  -- 3 characters, or 6 for small makers (WMI + positions 12-14)
  make varchar(64) not null
);

insert into vin_wmi (wmi, make) values
  ('1FA', 'Ford'), ('1FD', 'Ford'), ('1FM', 'Ford'), ('1FT', 'Ford'), ('2FA', 'Ford'), ('3FA', 'Ford'),
  ('1G1', 'Chevrolet'), ('1GC', 'Chevrolet'), ('1GN', 'Chevrolet'), ('2G1', 'Chevrolet'), ('3GN', 'Chevrolet'),
  ('1GT', 'GMC'), ('1GK', 'GMC'), ('1G6', 'Cadillac'), ('1GY', 'Cadillac'), ('2G4', 'Buick'), ('1G4', 'Buick'),
  ('1C3', 'Chrysler'), ('2C3', 'Chrysler'), ('1C4', 'Jeep'), ('1J4', 'Jeep'), ('1J8', 'Jeep'),
  ('1D7', 'Dodge'), ('2B3', 'Dodge'), ('1B3', 'Dodge'), ('3D7', 'Ram'), ('1C6', 'Ram'),
  ('1HG', 'Honda'), ('2HG', 'Honda'), ('5FN', 'Honda'), ('JHM', 'Honda'), ('19U', 'Acura'), ('JH4', 'Acura'),
  ('1N4', 'Nissan'), ('1N6', 'Nissan'), ('3N1', 'Nissan'), ('5N1', 'Nissan'), ('JN1', 'Nissan'), ('JN8', 'Nissan'),
  ('JNK', 'Infiniti'), ('4T1', 'Toyota'), ('4T3', 'Toyota'), ('5TD', 'Toyota'), ('5TF', 'Toyota'),
  ('JTD', 'Toyota'), ('JTE', 'Toyota'), ('2T1', 'Toyota'), ('JTH', 'Lexus'), ('2T2', 'Lexus'),
  ('KMH', 'Hyundai'), ('5NP', 'Hyundai'), ('KNA', 'Kia'), ('KND', 'Kia'), ('5XY', 'Kia'),
  ('JF1', 'Subaru'), ('JF2', 'Subaru'), ('4S3', 'Subaru'), ('4S4', 'Subaru'), ('JM1', 'Mazda'), ('JM3', 'Mazda'),
  ('WBA', 'BMW'), ('WBS', 'BMW'), ('5UX', 'BMW'), ('WDB', 'Mercedes-Benz'), ('WDD', 'Mercedes-Benz'),
  ('4JG', 'Mercedes-Benz'), ('WAU', 'Audi'), ('WVW', 'Volkswagen'), ('3VW', 'Volkswagen'), ('1VW', 'Volkswagen'),
  ('WP0', 'Porsche'), ('YV1', 'Volvo'), ('SAL', 'Land Rover'), ('SAJ', 'Jaguar'), ('5YJ', 'Tesla'),
  ('ZFA', 'Fiat'), ('ZAR', 'Alfa Romeo'), ('1ZV', 'Ford'), ('2GC', 'Chevrolet'), ('3C6', 'Ram'),
  ('4A3', 'Mitsubishi'), ('JA3', 'Mitsubishi'), ('JA4', 'Mitsubishi'), ('1YV', 'Mazda'), ('1LN', 'Lincoln'),
  ('5LM', 'Lincoln'), ('2LM', 'Lincoln'), ('1ME', 'Mercury'), ('1GM', 'Pontiac'), ('5GA', 'Buick'),
  ('1HD', 'Harley-Davidson'), ('JS1', 'Suzuki'), ('JYA', 'Yamaha'), ('JKA', 'Kawasaki')
on conflict (wmi) do nothing;
