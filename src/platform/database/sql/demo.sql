-- Deterministic demo data: the same scale gives the same rows (dates are relative to the day of loading).
-- Scales: test (a few hundred vehicles), demo (about 5,000), bench (over 100,000).
create schema if not exists hb_demo;

-- A fraction in [0, 1) from a row number and a salt (a 32-bit integer hash, the same on every machine).
create function hb_demo.rnd(i bigint, salt int) returns double precision language plpgsql immutable as $$
declare
  x bigint := (i * 2654435761 + salt * 40503) & 4294967295;
begin
  x := ((x # (x >> 16)) * 2146121005) & 4294967295;
  x := ((x # (x >> 15)) * 1935289751) & 4294967295;
  x := x # (x >> 16);
  return x / 4294967296.0;
end $$;
create function hb_demo.pick(arr text[], i bigint, salt int) returns text language plpgsql immutable as $$
begin
  return arr[1 + floor(hb_demo.rnd(i, salt) * array_length(arr, 1))::int];
end $$;
create function hb_demo.between(lo numeric, hi numeric, i bigint, salt int) returns numeric language sql immutable as $$
  select lo + floor(hb_demo.rnd(i, salt) * (hi - lo + 1))
$$;

-- The check digit of a VIN (position 9).
create function hb_demo.vin_check(v text) returns text language plpgsql immutable as $$
declare
  w int[] := array[8,7,6,5,4,3,2,10,0,9,8,7,6,5,4,3,2];
  s int := 0;
  ch text;
  val int;
begin
  for k in 1..17 loop
    ch := substr(v, k, 1);
    val := case when ch ~ '[0-9]' then ch::int
                else (array[1,2,3,4,5,6,7,8,0,1,2,3,4,5,0,7,0,9,2,3,4,5,6,7,8,9])[ascii(ch) - 64] end;
    s := s + val * w[k];
  end loop;
  return case when s % 11 = 10 then 'X' else (s % 11)::text end;
end $$;

-- A 17-character VIN with a valid check digit for a make and model year.
create function hb_demo.vin(i bigint, wmi text, year int) returns text language plpgsql immutable as $$
declare
  chars text := 'ABCDEFGHJKLMNPRSTUVWXYZ0123456789';
  years text := 'ABCDEFGHJKLMNPRSTVWXY';
  vds text := '';
  v text;
begin
  for k in 1..5 loop
    vds := vds || substr(chars, 1 + floor(hb_demo.rnd(i, 100 + k) * 33)::int, 1);
  end loop;
  v := wmi || vds || '0' ||
       case when year between 2001 and 2009 then (year - 2000)::text else substr(years, year - 2009, 1) end ||
       substr(chars, 1 + floor(hb_demo.rnd(i, 110) * 23)::int, 1) || lpad((100000 + (i * 7919) % 900000)::text, 6, '0');
  return substr(v, 1, 8) || hb_demo.vin_check(v) || substr(v, 10);
end $$;

-- Runs without the compat operators: plain PostgreSQL semantics, and no function call per ||.
create or replace function hb_demo.generate(scale text) returns void language plpgsql
set search_path = carrowen, pg_catalog, public as $$
declare
  n_cars int := case scale when 'test' then 400 when 'demo' then 5000 else 120000 end;
  n_buyers int := case scale when 'test' then 120 when 'demo' then 1500 else 20000 end;
  n_sellers int := case scale when 'test' then 24 when 'demo' then 120 else 600 end;
  n_pool int := case scale when 'test' then 40 when 'demo' then 600 else 8000 end;
  v_today timestamp(0) := date_trunc('day', localtimestamp(0));
  v_now timestamp(0) := localtimestamp(0);
  first_names text[] := array['James','Mary','Robert','Patricia','John','Jennifer','Michael','Linda','David','Elizabeth',
    'William','Barbara','Richard','Susan','Joseph','Jessica','Thomas','Sarah','Carlos','Maria','Daniel','Nancy','Kevin',
    'Lisa','Brian','Karen','Luis','Ana','Anthony','Betty','Mark','Sandra','Steven','Ashley','Paul','Donna','Andrew',
    'Emily','Joshua','Michelle','Tuan','Mei','Ahmed','Fatima','Ivan','Olga','Hiroshi','Yuki','Kwame','Amara'];
  last_names text[] := array['Smith','Johnson','Williams','Brown','Jones','Garcia','Miller','Davis','Rodriguez','Martinez',
    'Hernandez','Lopez','Gonzalez','Wilson','Anderson','Thomas','Taylor','Moore','Jackson','Martin','Lee','Perez',
    'Thompson','White','Harris','Sanchez','Clark','Ramirez','Lewis','Robinson','Walker','Young','Allen','King','Wright',
    'Scott','Torres','Nguyen','Hill','Flores','Green','Adams','Nelson','Baker','Hall','Rivera','Campbell','Mitchell',
    'Carter','Roberts'];
  biz_words text[] := array['Auto Parts','Motors','Auto Salvage','Used Cars','Auto Recyclers','Collision','Auto Sales',
    'Towing & Recovery','Exports','Body Shop','Car Care','Truck Parts'];
  makes text[] := array['Ford','Chevrolet','Toyota','Honda','Nissan','Dodge','Jeep','Hyundai','Kia','Subaru','Volkswagen','BMW','Mazda','GMC'];
  wmis text[] := array['1FA','1G1','4T1','1HG','1N4','2C3','1C4','KMH','KNA','4S3','3VW','WBA','JM1','1GT'];
  colors text[] := array['Black','White','Silver','Gray','Red','Blue','Green','Brown','Gold','Maroon'];
  docs text[] := array['Salvage','Salvage','Clean Title','Certificate of Destruction','Rebuilt','Parts Only','Salvage'];
  conds text[] := array['Runs and Drives','Starts','Does Not Start','Parts Only','Stationary','Runs and Drives'];
  damages text[] := array['Front End','Rear End','Side','Rollover','Flood','Fire','Hail','Mechanical','Vandalism','Theft Recovery','Minor Dents/Scratches','All Over'];
  types text[] := array['Automobile','Automobile','Automobile','Pickup','SUV','SUV','Van'];
  seller_types text[] := array['Insurance','Rental','Bank','Fleet','Charity','Dealer'];
  places record;
  zips text[];
  z_city text[];
  z_state text[];
  z_statename text[];
  zk int;
  models text[];
  owners1 text[];
  owners2 text[];
  b_city text[];
  b_state text[];
  b_bill numeric[];
  b_ship numeric[];
  b_title numeric[];
  bk int;
  k int;
  i int;
  u numeric;
  make_ix int;
  stage int;
  r double precision;
  c_sale timestamp(0);
  c_close timestamp(0);
  c_open timestamp(0);
  c_created timestamp(0);
  c_paid timestamp(0);
  c_release timestamp(0);
  c_assigned timestamp(0);
  c_received timestamp(0);
  c_delivered timestamp(0);
  c_title_in timestamp(0);
  c_title_out timestamp(0);
  c_seller numeric;
  c_buyer numeric;
  c_bidder numeric;
  c_domain numeric;
  c_price numeric;
  c_reserve numeric;
  c_year int;
  c_model text;
  c_zip record;
  c_closed numeric;
  c_transporter numeric;
  c_qa numeric;
  c_active numeric;
  c_lotstatus text;
  c_arb_start timestamp(0);
  c_arb_end timestamp(0);
  c_salep numeric;
  c_bidcur numeric;
  c_approved timestamp(0);
  c_invoice timestamp(0);
  c_fee numeric;
begin
  alter table cars disable trigger cars_translog;
  -- lookups used for every vehicle, read once
  select array_agg(l.zip order by l.zip), array_agg(l.city_name order by l.zip), array_agg(l.state order by l.zip),
         array_agg(s.state order by l.zip)
    into zips, z_city, z_state, z_statename
    from locate l join state s on s.abbreviation = l.state;
  select array_agg(name order by makeid, rn) into models
    from (select makeid, name, row_number() over (partition by makeid order by modelid) rn from carmodel) m where rn <= 3;
  select array_agg((select name from domainbilling b where b.domainid = d order by name limit 1) order by d),
         array_agg((select name from domainbilling b where b.domainid = d order by name offset 1 limit 1) order by d)
    into owners1, owners2 from generate_series(1, 8) d;

  -- Application users with demo passwords (demo settings, not secrets of a real deployment).
  insert into app_users (id, username, logindomain, enabled, cw_userid, fullname, email, external, restrictdomain, restrictuser)
  values (900, 'admin', 'MAIN', 1, 236, 'Alex Morgan', 'admin@haulbook.test', 0, 0, 0),
         (901, 'sales', 'MAIN', 1, 236, 'Sam Rivera', 'sales@haulbook.test', 0, 0, 0),
         (902, 'accounting', 'MAIN', 1, 236, 'Jordan Lee', 'accounting@haulbook.test', 0, 0, 0),
         (903, 'transport', 'MAIN', 1, 236, 'Casey Nguyen', 'dispatch@haulbook.test', 0, 0, 0),
         (904, 'pool', 'MAIN', 1, 236, 'Riley Carter', 'pool@haulbook.test', 0, 0, 0),
         (905, 'adjuster', 'PRAIRIEINS', 1, 10001, 'Taylor Brooks', 'tbrooks@prairie-mutual.haulbook.test', 1, 1, 0),
         (906, 'disabled', 'MAIN', 0, 236, 'Former Employee', null, 0, 0, 0);
  insert into app_access (appid, userid, roleid) values
    (1, 900, 101), (1, 901, 102), (1, 902, 103), (1, 903, 104), (1, 904, 105), (1, 905, 106), (1, 906, 102),
    (2, 900, 101);
  perform carrowen_auth.set_password(900, 'demo-admin');
  perform carrowen_auth.set_password(901, 'demo-sales');
  perform carrowen_auth.set_password(902, 'demo-accounting');
  perform carrowen_auth.set_password(903, 'demo-transport');
  perform carrowen_auth.set_password(904, 'demo-pool');
  perform carrowen_auth.set_password(905, 'demo-seller');
  perform carrowen_auth.set_password(906, 'demo-disabled');
  insert into app_user_settings (app_name, user_name, domain_name, value_name, tab_name, value) values
    ('HAULBOOK', 'ALL', 'MAIN', 'BIDNEST_AUCTION_POOL_IDS', null, '1,2,3'),
    ('HAULBOOK', 'ALL', 'MAIN', 'HAULBOOK_PROXY_BIDDER_1', null, '1'),
    ('HAULBOOK', 'ALL', 'MAIN', 'HAULBOOK_PROXY_BIDDER_2', null, '2'),
    ('HAULBOOK', 'ALL', 'MAIN', 'HAULBOOK_PROXY_BIDDER_3', null, '3'),
    ('HAULBOOK', 'ALL', 'MAIN', 'FEDEX_URL', null, 'https://labels.haulbook.test/fedex'),
    ('HAULBOOK', 'ALL', 'MAIN', 'USPS_URL', null, 'https://labels.haulbook.test/usps');

  -- Special accounts: the floor bidder (1), the house account used for copies (236), the seller whose vehicles
  -- may go to sealed-bid auction (9644) and the seller with its own buyer-fee accounts (1592).
  insert into users (userid, username, password, firstname, lastname, organization, email, domainid, accesstype, active,
                     userstatus, billingcity, billingstatecode, billingzipcode, billingaddress, billingphone, sellertypeid)
  values (1, 'FLOOR', 'floor-bidder', 'Floor', 'Bidder', 'FLOOR BIDDER', null, 2, 'Buyer', 1, 1, 'Dallas', 'TX', '75201', '1 Auction Way', '(214) 555-0100', 6),
         (236, 'HOUSE', 'house-account', 'House', 'Account', 'Haulbook Direct', 'house@haulbook.test', 2, 'Seller', 1, 1, 'Dallas', 'TX', '75201', '1 Auction Way', '(214) 555-0101', 6),
         (9644, 'SEALEDBID', 'sealed-bid', 'Morgan', 'Hale', 'Summit Casualty Sealed Bids', 'sealed@summit-casualty.haulbook.test', 8, 'Seller', 1, 1, 'Denver', 'CO', '80202', '400 Summit Blvd', '(303) 555-0144', 1),
         (1592, 'FLEETRET', 'fleet-returns', 'Dana', 'Price', 'Fleet Returns Inc.', 'returns@fleet-returns.haulbook.test', 4, 'Seller', 1, 1, 'Atlanta', 'GA', '30303', '77 Peachtree St', '(404) 555-0177', 2);

  -- Sellers (10001...) in the seller domains, buyers (11001...) mostly in the business's own domain.
  for k in 1..n_sellers loop
    select * into c_zip from locate where zip = zips[1 + floor(hb_demo.rnd(k, 1) * array_length(zips, 1))::int];
    c_domain := 3 + (k % 6);
    insert into users (userid, username, password, firstname, lastname, organization, email, domainid, department,
                       accesstype, active, userstatus, billingaddress, billingcity, billingstate, billingstatecode,
                       billingzipcode, billingcountry, billingphone, billingfax, mailingaddress, mailingcity,
                       mailingstatecode, mailingzipcode, mailingphone, sellertypeid, bankinfo, datecreated)
    values (10000 + k, upper(substr(hb_demo.pick(first_names, k, 2), 1, 1) || hb_demo.pick(last_names, k, 3)) || k,
            case when k <= 3 then 'seller-' || k else '********' end, hb_demo.pick(first_names, k, 2), hb_demo.pick(last_names, k, 3),
            (select name from domainbilling where domainid = c_domain order by name limit 1) ||
              case when k > 6 then ' - ' || c_zip.city_name else '' end,
            lower(hb_demo.pick(first_names, k, 2)) || '.' || lower(hb_demo.pick(last_names, k, 3)) || '@' ||
              (select name from domain where domainid = c_domain),
            c_domain, case k % 4 when 0 then 'EAST' when 1 then 'WEST' when 2 then 'SOUTH' else 'CENTRAL' end,
            'Seller', 1, 1, (100 + k * 7) || ' ' || hb_demo.pick(array['Main St','Oak Ave','Commerce Dr','Industrial Pkwy'], k, 4),
            c_zip.city_name, (select state from state where abbreviation = c_zip.state), c_zip.state, c_zip.zip, 'US',
            '(' || (200 + k % 700) || ') 555-' || lpad((k % 10000)::text, 4, '0'), '(' || (200 + k % 700) || ') 555-9' || lpad((k % 1000)::text, 3, '0'),
            (100 + k * 7) || ' Main St', c_zip.city_name, c_zip.state, c_zip.zip, '(' || (200 + k % 700) || ') 555-' || lpad((k % 10000)::text, 4, '0'),
            1 + (k % 4), 'First Regional Bank, acct ending ' || lpad((k * 37 % 10000)::text, 4, '0'),
            v_today - make_interval(days => 400 + k % 300));
  end loop;
  for k in 1..n_buyers loop
    select * into c_zip from locate where zip = zips[1 + floor(hb_demo.rnd(k, 11) * array_length(zips, 1))::int];
    insert into users (userid, username, password, firstname, lastname, organization, email, domainid, department,
                       accesstype, active, userstatus, billingaddress, billingcity, billingstate, billingstatecode,
                       billingzipcode, billingcountry, billingphone, billingfax, mailingaddress, mailingcity,
                       mailingstatecode, mailingzipcode, mailingphone, mailingfax, sellertypeid, dealertype,
                       dealerlicense, dealerlicensestate, dealerlicenseexpire, canbidpoolcars, bankinfo,
                       registration_fee, registration_paid_date, registration_paid_thru_date, datecreated,
                       hb_buyer_fee_schedule, dsc_id, sales_force_ready)
    values (11000 + k, upper(substr(hb_demo.pick(first_names, k, 12), 1, 1) || hb_demo.pick(last_names, k, 13)) || k,
            -- a web password for every 50th buyer only: hashing is slow on purpose
            case when k % 23 = 0 then '?********' when k % 50 = 1 then 'buyer-' || k else '********' end,
            hb_demo.pick(first_names, k, 12), hb_demo.pick(last_names, k, 13),
            hb_demo.pick(last_names, k, 14) || ' ' || hb_demo.pick(biz_words, k, 15) ||
              case when k % 3 = 0 then ' LLC' when k % 3 = 1 then ' Inc.' else '' end,
            lower(substr(hb_demo.pick(first_names, k, 12), 1, 1) || hb_demo.pick(last_names, k, 13)) || k || '@example.com',
            case when k % 10 = 0 then 3 + k % 6 else 2 end,
            case k % 4 when 0 then 'EAST' when 1 then 'WEST' when 2 then 'SOUTH' else 'CENTRAL' end,
            'Buyer', case when k % 17 = 0 then 0 else 1 end, case when k % 17 = 0 then 2 when k % 29 = 0 then 0 else 1 end,
            (10 + k * 3) || ' ' || hb_demo.pick(array['Elm St','Route 9','Salvage Rd','Harbor Blvd','Mill Rd','Airport Rd'], k, 16),
            c_zip.city_name, (select state from state where abbreviation = c_zip.state), c_zip.state, c_zip.zip, 'US',
            '(' || (200 + k % 700) || ') 555-' || lpad(((k * 13) % 10000)::text, 4, '0'),
            '(' || (200 + k % 700) || ') 556-' || lpad(((k * 17) % 10000)::text, 4, '0'),
            (10 + k * 3) || ' Elm St', c_zip.city_name, c_zip.state, c_zip.zip,
            '(' || (200 + k % 700) || ') 555-' || lpad(((k * 13) % 10000)::text, 4, '0'),
            '(' || (200 + k % 700) || ') 556-' || lpad(((k * 17) % 10000)::text, 4, '0'),
            6, 1 + k % 6, 'D' || lpad((k * 7331 % 1000000)::text, 6, '0'), c_zip.state,
            v_today + make_interval(days => (k * 37) % 500 - 60), case when k % 5 = 0 then 1 else 0 end,
            'Community Bank, acct ending ' || lpad((k * 53 % 10000)::text, 4, '0'),
            250, v_today - make_interval(days => (k * 11) % 400), v_today + make_interval(days => (k * 13) % 420 - 60),
            v_today - make_interval(days => 30 + (k * 19) % 1500), case when k % 7 = 0 then 2 else 1 end,
            case when k % 11 = 0 then 5000 + k end, k % 2);
  end loop;
  insert into cw_location (userid, type, name, contactname, address1, city, state, zip, country, phone, email, active, fedex_account)
  select u.userid, t.type, case t.type when 'TITLE' then 'TITLE ADDRESS' else initcap(lower(t.type)) || ' address' end,
         u.firstname || ' ' || u.lastname, u.billingaddress, u.billingcity, u.billingstatecode, u.billingzipcode, 'US',
         u.billingphone, u.email, 1, case when t.type = 'TITLE' and u.userid % 4 = 0 then '5' || lpad(u.userid::text, 8, '0') end
    from users u cross join (values ('BILL'), ('SHIP'), ('TITLE')) t(type)
   where u.accesstype = 'Buyer' and u.userid > 11000;
  update users u set billing_address_id = (select min(id) from cw_location l where l.userid = u.userid and l.type = 'BILL'),
                     shipping_address_id = (select min(id) from cw_location l where l.userid = u.userid and l.type = 'SHIP'),
                     title_address_id = (select min(id) from cw_location l where l.userid = u.userid and l.type = 'TITLE')
   where u.accesstype = 'Buyer' and u.userid > 11000;
  -- Seller 10001 manages the next three sellers.
  insert into web_orgbox_manages (userid, managed_userid) values (10001, 10001), (10001, 10002), (10001, 10003), (10001, 10004);

  select array_agg(billingcity order by userid), array_agg(billingstatecode order by userid),
         array_agg(billing_address_id order by userid), array_agg(shipping_address_id order by userid),
         array_agg(title_address_id order by userid)
    into b_city, b_state, b_bill, b_ship, b_title
    from users where userid between 11001 and 11000 + n_buyers;

  -- Vehicles: the row number picks the stage, so every stage has vehicles at every scale.
  for i in 1..n_cars loop
    stage := i % 100;
    make_ix := 1 + floor(hb_demo.rnd(i, 20) * array_length(makes, 1))::int;
    c_year := 2008 + floor(hb_demo.rnd(i, 21) * 17)::int;
    c_model := models[(make_ix - 1) * 3 + 1 + floor(hb_demo.rnd(i, 22) * 3)::int];
    zk := 1 + floor(hb_demo.rnd(i, 23) * array_length(zips, 1))::int;
    c_seller := case when i % 97 = 0 then 9644 when i % 89 = 0 then 1592 else 10001 + floor(hb_demo.rnd(i, 24) * n_sellers)::int end;
    c_domain := case c_seller when 9644 then 8 when 1592 then 4 else 3 + ((c_seller - 10000) % 6) end;
    c_buyer := 11001 + floor(hb_demo.rnd(i, 25) * n_buyers)::int;
    bk := (c_buyer - 11000)::int;
    c_bidder := 11001 + floor(hb_demo.rnd(i, 26) * n_buyers)::int;
    c_reserve := round((800 + hb_demo.rnd(i, 27) * 14000)::numeric, -1);
    c_price := null; c_sale := null; c_close := null; c_open := null; c_paid := null; c_release := null;
    c_assigned := null; c_received := null; c_delivered := null; c_title_in := null; c_title_out := null;
    c_transporter := null; c_closed := 0; c_active := 1; c_lotstatus := null; c_arb_start := null; c_arb_end := null;
    c_salep := null; c_bidcur := null; c_approved := null; c_invoice := null; c_fee := null;
    c_qa := 2;
    r := hb_demo.rnd(i, 28);
    -- how long ago the vehicle was entered: older for later stages
    c_created := v_today - make_interval(days => 2 + stage / 3 + floor(r * 20)::int, hours => 8 + i % 9);
    if stage < 8 then                                   -- in QA, every QA state
      c_qa := (array[0, 1, 1, 3, 4, 5, 6, 7])[stage + 1];
      if i % 3 = 0 then c_qa := null; end if;
      if stage = 0 then c_qa := 0; end if;
    elsif stage < 15 then                               -- pre-sale; some scheduled to open later
      if stage = 14 then
        c_open := v_today + make_interval(days => 2, hours => 10);
        c_close := c_open + make_interval(days => 5);
        c_lotstatus := 'Live';
      end if;
    elsif stage < 25 then                               -- live now
      c_open := v_today - make_interval(days => 1 + i % 4, hours => 2);
      c_close := v_today + make_interval(days => 1 + i % 5, hours => 15);
      c_lotstatus := case when c_seller = 9644 then 'Sealed' when stage = 24 then 'No Reserve' else 'Live' end;
      if stage % 3 <> 0 then
        c_bidcur := round((c_reserve * (0.6 + hb_demo.rnd(i, 29) * 0.6))::numeric, -1);
      end if;
    else
      -- the auction has closed
      c_open := c_created + make_interval(days => 1);
      c_close := c_open + make_interval(days => 7);
      if c_close > v_now - interval '1 hour' then
        c_close := v_now - make_interval(hours => 2 + i % 20);
        c_open := least(c_open, c_close - interval '2 days');
      end if;
      c_lotstatus := 'Closed';
      c_bidcur := round((c_reserve * (0.85 + hb_demo.rnd(i, 29) * 0.4))::numeric, -1);
      if stage < 32 then                                -- unawarded
        c_bidcur := round((c_reserve * (0.5 + hb_demo.rnd(i, 29) * 0.55))::numeric, -1);
      elsif stage >= 88 and stage < 92 then             -- closed without sale
        c_closed := 99; c_active := 0; c_approved := c_close + interval '1 day'; c_salep := 0;
      else                                              -- awarded
        c_active := 0;
        c_sale := c_close + make_interval(hours => 1 + i % 5);
        c_approved := c_sale;
        c_salep := c_bidcur;
        c_fee := (select fee from car_buyer_fee_schedule_details where schedule_id = 1 and vehicle_type = 1
                   and c_salep between min_amount and max_amount limit 1);
        c_invoice := date_trunc('day', c_sale) + interval '1 day';
        if stage >= 40 then c_paid := c_sale + make_interval(days => 1 + i % 4, hours => 3); end if;
        if stage >= 46 then c_release := c_paid + make_interval(days => 1, hours => i % 6); end if;
        if stage >= 46 and stage < 56 then              -- transport sub-stages
          case stage % 5
            when 0 then null;                                         -- no decision yet
            when 1 then c_transporter := 0;                           -- on the load board
            when 2 then c_transporter := -1; c_assigned := date_trunc('day', c_release) + interval '1 day';
            when 3 then c_transporter := c_buyer; c_assigned := date_trunc('day', c_release) + interval '1 day';
            else c_transporter := case when stage = 54 then c_buyer else -1 end;   -- picked up: buyer or driver
                 c_assigned := date_trunc('day', c_release) + interval '1 day';
                 c_received := c_assigned + interval '1 day 4 hours';
          end case;
          if stage = 52 and (i / 100) % 2 = 0 then      -- the buyer opened an arbitration before delivery
            c_arb_start := c_paid + interval '1 day';
          end if;
        end if;
        if stage >= 56 then
          c_transporter := case when stage % 3 = 0 then c_buyer else -1 end;
          c_assigned := date_trunc('day', c_release) + interval '1 day';
          c_received := c_assigned + interval '1 day 3 hours';
          c_delivered := c_received + make_interval(days => 1 + i % 4);
        end if;
        if stage >= 56 and (stage >= 60 or stage % 2 = 0) then
          c_title_in := greatest(c_release, c_created + interval '10 days') + make_interval(days => i % 6);
        end if;
        if stage >= 64 then
          c_title_in := coalesce(c_title_in, c_release + interval '3 days');
          c_title_out := c_title_in + make_interval(days => 1 + i % 3);
        end if;
        if stage >= 70 and stage < 88 then c_closed := 3; end if;
        if stage >= 92 and stage < 96 then             -- open arbitration over a delivered vehicle
          c_arb_start := c_delivered + interval '2 days';
        end if;
        if stage >= 96 then c_closed := 3; c_arb_start := c_delivered + interval '1 day'; c_arb_end := c_arb_start + interval '9 days'; end if;
      end if;
    end if;
    -- keep every date in the past (old vehicles can otherwise run past today)
    if c_title_out > v_now or c_delivered > v_now or c_arb_start > v_now or c_title_in > v_now then
      c_title_out := least(c_title_out, v_now); c_title_in := least(c_title_in, c_title_out, v_now);
      c_delivered := least(c_delivered, v_now); c_received := least(c_received, c_delivered, v_now);
      c_arb_start := least(c_arb_start, v_now); c_arb_end := least(c_arb_end, v_now);
    end if;
    insert into cars (carid, domainid, userid, owner, seller_type, custstockno, run_number, datecreated, date_entered,
                      last_changed, active, year, make, model, series, style, doors, type, mileage, mileageunits, vin,
                      engine_type, transmission_type, interior_type, interior_color, exterior_color, option_cd,
                      option_lock, option_window, option_steer, option_cruise, option_4x4, option_alloywheels,
                      airbags, condition, primary_damage, secondary_damage, is_damaged, document, floodlevel,
                      titleinhand, transportstatus, date_inspected, inspectedby, date_lossoccurred, actualcashvalue,
                      estimateamount, comments, qa_status, qapassed_date, qapassed_name, photos_locked, pic1, pic2,
                      location_name, location_contactname, location_phone, location_address1, location_city,
                      location_state, location_statecode, location_zip, location_country, price, lotstatus,
                      lotopendatetime, lotclosedatetime, lotbidincrement, lotreserveprice, orig_lotreserveprice,
                      quicksale_price, lastbiddatetime, biddatetime, biduserid, bidcurbid, bidmaxbid, sale_price,
                      sale_date, sale_user, date_saleapproved, sellerinvoice_fee, buyerinvoice_fee, buyerinvoice_date,
                      buyerinvoice_desc, auctioninvoice_fee, buyerpayment_date, buyerpayment_desc, buyerfeepayment_date,
                      buyerfeepayment_desc, date_invoice_received, date_fund_received, fund_type, sellerpayment_date,
                      vehiclerelease_date, vehiclerelease_desc, vehiclerelease_name, transport_amt, transport_city,
                      transport_statecode, transportlist_date, transportassigned_date, transportassigned_desc, transporterid,
                      vehiclereceived_date, vehiclereceived_name, vehicledelivered_date, vehicledelivered_name,
                      titlereceived_date, titlereceived_desc, titlesent_date, titlesent_desc, titletracknum,
                      billing_address_id, shipping_address_id, title_address_id, closed, closed_date, closed_desc,
                      status_unawarded, status_unpaid, status_awaitingtitle, needs_attention, neg_status, neg_date,
                      neg_message, arb_start_date, arb_end_date, arb_desc, arb_priority, arb_cw_amt, arb_vendor_amt)
    values (200000 + i, c_domain, c_seller,
            case when i % 2 = 1 then coalesce(owners2[c_domain], owners1[c_domain]) else owners1[c_domain] end,
            hb_demo.pick(seller_types, c_seller::bigint, 30),
            case when c_domain = 4 then 'FR' else 'ST' end || lpad((i * 31 % 1000000)::text, 6, '0'),
            case when c_open is not null then lpad((i % 900 + 100)::text, 3, '0') end,
            c_created, c_created + interval '2 hours', c_created + interval '3 hours', c_active, c_year, makes[make_ix],
            c_model, hb_demo.pick(array['Base','LX','SE','Limited','Sport','XLT','LE','Touring'], i, 31),
            hb_demo.pick(array['4 Door Sedan','Crew Cab','Sport Utility','Hatchback','2 Door Coupe','Minivan'], i, 32),
            case when hb_demo.rnd(i, 33) < 0.2 then 2 else 4 end, hb_demo.pick(types, i, 34),
            round((5000 + hb_demo.rnd(i, 35) * 180000)::numeric, -2), 'Miles',
            hb_demo.vin(i, wmis[make_ix], c_year),
            hb_demo.pick(array['4 Cyl 2.0L','4 Cyl 2.5L','V6 3.5L','V6 3.6L','V8 5.0L','V8 5.3L'], i, 36),
            hb_demo.pick(array['Automatic','Automatic','Automatic','Manual','CVT'], i, 37), 'Cloth', 'Gray',
            hb_demo.pick(colors, i, 38), i % 2, 1, 1, 1, (i + 1) % 2, case when hb_demo.rnd(i, 39) < 0.3 then 1 else 0 end,
            i % 3 % 2, case when hb_demo.rnd(i, 40) < 0.4 then 1 else 0 end, hb_demo.pick(conds, i, 41),
            hb_demo.pick(damages, i, 42), hb_demo.pick(damages, i, 43), 1, hb_demo.pick(docs, i, 44),
            case when hb_demo.pick(damages, i, 42) = 'Flood' then 1 + i % 5 else 0 end,
            case when stage < 8 and i % 2 = 0 then 0 else 1 end, 1 + i % 4,
            case when c_qa = 2 and i % 6 <> 0 then c_created + interval '1 day' end,
            case when c_qa = 2 and i % 6 <> 0 then 'QA Team' end,
            c_created - make_interval(days => 10 + i % 30),
            round((c_reserve * case when i % 9 = 0 then 0.8 else 1.4 + hb_demo.rnd(i, 45) end)::numeric, -1),
            round((c_reserve * (1.1 + hb_demo.rnd(i, 46) * 2))::numeric, -1),
            case when i % 7 = 0 then 'Keys present. Minor interior damage.' end,
            c_qa, case when c_qa = 2 then c_created + interval '1 day' end, case when c_qa = 2 then 'QA TEAM' end,
            case when i % 13 = 0 then 0 else 1 end, 'pic1.jpg', 'pic2.jpg',
            z_city[zk] || ' Storage Yard', hb_demo.pick(first_names, i, 47) || ' ' || hb_demo.pick(last_names, i, 48),
            '(' || (200 + i % 700) || ') 557-' || lpad((i % 10000)::text, 4, '0'), (500 + i % 9000) || ' Yard Rd',
            z_city[zk], z_statename[zk], z_state[zk], zips[zk], 'US',
            c_reserve, c_lotstatus, c_open, c_close, case when c_open is not null then 25 end,
            case when c_open is not null then c_reserve end, case when c_open is not null then c_reserve end,
            case when c_open is not null and i % 4 = 0 then round(c_reserve * 1.3, -1) end,
            case when c_bidcur is not null then least(c_close, v_now) - make_interval(hours => 1 + i % 20) end,
            case when c_bidcur is not null then least(c_close, v_now) - make_interval(hours => 1 + i % 20) end,
            case when c_bidcur is not null then coalesce(case when c_sale is not null then c_buyer end, c_bidder) end,
            c_bidcur, case when c_bidcur is not null then c_bidcur + case when i % 2 = 0 then 250 else 0 end end,
            c_salep, c_sale, case when c_sale is not null then c_buyer when c_closed = 99 then c_seller end, c_approved,
            case when c_sale is not null then round(c_salep * 0.04, 0) end,
            case when c_closed = 99 then 0 else c_fee end, c_invoice, case when c_invoice is not null then 'Haulbook' end,
            case when c_closed = 99 then 0 end,
            c_paid, case when c_paid is not null then 'Jordan Lee' end,
            case when c_paid is not null and stage % 2 = 0 then c_paid end, case when c_paid is not null and stage % 2 = 0 then 'Jordan Lee' end,
            case when c_sale is not null and (stage >= 40 or stage % 2 = 0) then c_invoice + interval '1 day' end,
            c_paid, case when c_paid is not null then hb_demo.pick(array['Wire','Check','Cashier Check','ACH'], i, 49) end,
            case when c_delivered is not null then c_delivered + interval '3 days' end,
            c_release, case when c_release is not null then 'Jordan Lee' end, case when c_release is not null then 'Jordan Lee' end,
            case when c_release is not null then round((150 + hb_demo.rnd(i, 50) * 900)::numeric, -1) end,
            case when c_release is not null then b_city[bk] end,
            case when c_release is not null then b_state[bk] end,
            case when c_transporter = 0 then c_release + interval '4 hours' end,
            c_assigned, case when c_transporter = c_buyer then 'Buyer' when c_transporter = -1 then
              hb_demo.pick(array['Lone Star Hauling','Eastside Towing','Road Runner Transport','Blue Ridge Carriers'], i, 51) end,
            c_transporter, c_received, case when c_received is not null then 'Casey Nguyen' end,
            c_delivered, case when c_delivered is not null then 'Casey Nguyen' end,
            c_title_in, case when c_title_in is not null then 'Title desk' end,
            c_title_out, case when c_title_out is not null then 'Title desk' end,
            case when c_title_out is not null then 'FedEx:' || (7700000000 + i * 17)::text end,
            case when c_sale is not null then b_bill[bk] end,
            case when c_sale is not null then b_ship[bk] end,
            case when c_sale is not null then b_title[bk] end,
            c_closed, case when c_closed <> 0 then coalesce(c_title_out, c_approved, c_close) end,
            case when c_closed = 3 then 'Completed' when c_closed = 99 then 'No Sale' end,
            case when stage between 25 and 31 then (array[0, 1, 2, 4])[1 + i % 4] else 0 end,
            case when stage between 32 and 39 and i % 4 = 0 then 2 else 0 end,
            case when stage between 56 and 63 and i % 5 = 0 then 99 else 0 end,
            case when i % 19 = 0 then 1 else 0 end,
            case when stage between 25 and 31 then 1 + i % 2 end,
            case when stage between 25 and 31 then c_close + interval '1 day' end,
            case when stage between 25 and 31 then 'Seller asked for a counter offer' end,
            c_arb_start, c_arb_end,
            case when c_arb_start is not null then hb_demo.pick(array['Odometer discrepancy','Undisclosed flood damage','Missing keys','Wrong title type'], i, 52) end,
            case when c_arb_start is not null then 1 + i % 3 end,
            case when c_arb_end is not null then 150 end, case when c_arb_end is not null then 100 end);
    -- bids of auctions that have bids: a short history ending with the current high bid
    if c_bidcur is not null then
      insert into bid (carid, userid, biddatetime, bidupdatedatetime, bidprice, bidpriceinitial, bidpricemaximum)
      select 200000 + i,
             case when b = 3 then coalesce(case when c_sale is not null then c_buyer end, c_bidder)
                  else 11001 + floor(hb_demo.rnd(i * 10 + b, 60) * n_buyers)::int end,
             least(c_close, v_now) - make_interval(hours => 1 + i % 20 + (3 - b) * 5),
             least(c_close, v_now) - make_interval(hours => 1 + i % 20 + (3 - b) * 5),
             c_bidcur - (3 - b) * 100, c_bidcur - (3 - b) * 100, case when b = 3 and i % 2 = 0 then c_bidcur + 250 end
        from generate_series(1, 3) b
       where c_bidcur - (3 - b) * 100 > 0;
    end if;
  end loop;
  perform setval('seq_cars', 200000 + n_cars + 1);

  -- Logs: entry, sale and release lines, a few staff comments.
  insert into tracking_log (carid, userid, added_date, username, cmts)
  select carid, 900, datecreated, 'SYSTEM', 'Vehicle entered from ' || coalesce(owner, 'seller') from cars;
  insert into tracking_log (carid, userid, added_date, username, cmts)
  select carid, 901, sale_date, 'Sam Rivera', 'Awarded to buyer ' || sale_user || ' for ' || sale_price from cars where sale_date is not null;
  insert into tracking_log (carid, userid, added_date, username, cmts)
  select carid, 902, vehiclerelease_date, 'Jordan Lee', 'Vehicle released to the buyer' from cars where vehiclerelease_date is not null;
  insert into tracking_log (carid, userid, added_date, username, cmts)
  select carid, 903, transportassigned_date + interval '2 hours', 'Casey Nguyen',
         case when transportassigned_desc = 'Buyer' then 'Marked for Customer Pickup!' else 'Transport assigned to ' || transportassigned_desc end
    from cars where transportassigned_date is not null;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  select sale_date, sale_user, 4, carid, 'Awarded for ' || sale_price from cars where sale_date is not null;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  select buyerpayment_date, sale_user, 6, carid, 'Payment received: ' || fund_type from cars where buyerpayment_date is not null;
  insert into users_log (userid, usernameid, added_date, username, cmts)
  select userid, 901, datecreated + interval '1 day', 'Sam Rivera', 'Welcome call made; explained bidding rules.'
    from users where accesstype = 'Buyer' and userid % 3 = 0;
  insert into car_history (carid, sale_user, sale_date, sale_price, lotreserveprice, lotopendatetime, lotclosedatetime,
                           bidmaxbid, reasonforrerurn, comments)
  select carid, null, null, bidcurbid - 300, lotreserveprice, lotopendatetime - interval '14 days',
         lotclosedatetime - interval '14 days', bidcurbid - 300, 'Reserve not met', 'Rerun with the same reserve'
    from cars where carid % 9 = 0 and sale_date is not null;
  insert into car_watch (carid, userid, added_date, cmts, priority)
  select carid, 900 + carid % 4, datecreated + interval '1 day', 'Follow up', 1 + carid % 5
    from cars where carid % 11 = 0;
  insert into cars_users_notified (carid, userid, template_key, app_user_id, the_date)
  select carid, 11001 + carid % n_buyers, '40', 901, datecreated + interval '2 days' from cars where carid % 17 = 0;
  insert into ly_assignment (ctrl_num, cw_carid, vin, charges_done)
  select nextval('seq_ly_ctrl_num'), carid, vin, carid % 2 from cars where carid % 31 = 0;
  update cars c set ly_assignment_id = l.id from ly_assignment l where l.cw_carid = c.carid;

  -- Pool: three pools with yards, auctions over the last weeks and the next days, inventory and bids.
  insert into pl_pool (id, code, name, short_name, address, city, state, zip, phone, fax) values
    (1, 'GCP', 'Gulf Coast Pool', 'Gulf Coast', '12 Port Rd', 'Houston', 'TX', '77002', '(713) 555-0140', '(713) 555-0141'),
    (2, 'MWP', 'Midwest Salvage Pool', 'Midwest', '88 Prairie Ave', 'Chicago', 'IL', '60601', '(312) 555-0150', '(312) 555-0151'),
    (3, 'RGV', 'Rio Grande Valley Pool', 'Rio Grande', '5 Valley Dr', 'San Antonio', 'TX', '78205', '(210) 555-0160', '(210) 555-0161');
  insert into pl_location (id, pool_id, code, short_name, network_pool, address, city, state, zip) values
    (11, 1, 'HOU', 'Houston North Yard', 0, '400 Yard Ln', 'Houston', 'TX', '77002'),
    (12, 1, 'NOL', 'New Orleans Yard', 1, '9 Levee St', 'New Orleans', 'LA', '70112'),
    (21, 2, 'CHI', 'Chicago South Yard', 0, '31 Rail Rd', 'Chicago', 'IL', '60601'),
    (22, 2, 'IND', 'Indianapolis Yard', 0, '77 Speedway Dr', 'Indianapolis', 'IN', '46204'),
    (31, 3, 'SAT', 'San Antonio Yard', 0, '2 Mission Rd', 'San Antonio', 'TX', '78205');
  insert into pl_sale_line (id, name) values (1, 'Lane A'), (2, 'Lane B'), (3, 'Online');
  insert into pl_company (id, code, name, address, city, state, zip, phone, fax) values
    (1, 'HB', 'Haulbook Buyers', '1 Auction Way', 'Dallas', 'TX', '75201', '(214) 555-0100', '(214) 555-0199'),
    (2, 'B201', 'Bayou Parts Co.', '3 Canal St', 'New Orleans', 'LA', '70112', '(504) 555-0122', null),
    (3, 'B202', 'Lakeside Rebuilders', '90 Shore Dr', 'Chicago', 'IL', '60601', '(312) 555-0133', null);
  insert into pl_orgbox (id, name, email, phone, company_id, domain_id, type) values
    (1, 'Haulbook Proxy (Gulf Coast)', 'proxy@haulbook.test', '(214) 555-0100', 1, 1, 'Proxy'),
    (2, 'Haulbook Proxy (Midwest)', 'proxy@haulbook.test', '(214) 555-0100', 1, 2, 'Proxy'),
    (3, 'Haulbook Proxy (Rio Grande)', 'proxy@haulbook.test', '(214) 555-0100', 1, 3, 'Proxy'),
    (4, 'Remy Boudreaux', 'remy@bayou-parts.example.com', '(504) 555-0123', 2, 1, 'Buyer'),
    (5, 'Karen Lindqvist', 'karen@lakeside.example.com', '(312) 555-0134', 3, 2, 'Buyer');
  insert into pl_domain (id, name, foreign_bidder_id, pool_id) values
    (1, 'Gulf Coast Pool', 1, 1), (2, 'Midwest Salvage Pool', 2, 2), (3, 'Rio Grande Valley Pool', 3, 3);
  insert into pl_auction (id, pool_id, code, the_date, type)
  select 100 + p * 10 + w, p, (array['GCP','MWP','RGV'])[p] || '-' || to_char(v_today + make_interval(days => (w - 3) * 7 + p), 'YYMMDD'),
         v_today + make_interval(days => (w - 3) * 7 + p, hours => 10),
         case when w = 4 and p = 3 then 'Direct Sale' else 'Online Only' end
    from generate_series(1, 3) p cross join generate_series(0, 4) w;
  for k in 1..n_pool loop
    make_ix := 1 + floor(hb_demo.rnd(k, 70) * array_length(makes, 1))::int;
    c_year := 2006 + floor(hb_demo.rnd(k, 71) * 18)::int;
    insert into pl_inventory (id, ctrl_num, pool_id, location_id, auction_id, claim_num, year, make, model, body_type,
                              type, class, vin, color, acv, repair_estimate, minimum_bid, mileage_current, title_code,
                              title_type, vendor_id, vendor_code, vendor_name, filing_id, filing_entity_name,
                              filing_entity_phone, adjuster_id, adjuster_name, adjuster_phone, adjuster_email,
                              primary_damage, created_date, loss_date, release_date, pickup_date, picture1)
    values (700000 + k, 3000000 + k * 7, 1 + k % 3, (array[11, 21, 31])[1 + k % 3] + case when k % 3 < 2 and k % 2 = 0 then 1 else 0 end,
            100 + (1 + k % 3) * 10 + k % 5, 'CLM-' || lpad((k * 97 % 1000000)::text, 6, '0'), c_year, makes[make_ix],
            (select name from carmodel where makeid = make_ix order by modelid limit 1), 'Sedan', 'Automobile', 'Passenger',
            hb_demo.vin(500000 + k, wmis[make_ix], c_year), hb_demo.pick(colors, k, 72),
            round((2000 + hb_demo.rnd(k, 73) * 15000)::numeric, -1), round((1500 + hb_demo.rnd(k, 74) * 9000)::numeric, -1),
            round((300 + hb_demo.rnd(k, 75) * 3000)::numeric, -1), round((20000 + hb_demo.rnd(k, 76) * 150000)::numeric, -2),
            hb_demo.pick(docs, k, 77), 'Salvage', 1 + k % 4, 'V' || (1 + k % 4), (select name from owner order by name offset k % 8 limit 1),
            10 + k % 6, 'Claims Office ' || (1 + k % 6), '(555) 010-' || lpad((k % 10000)::text, 4, '0'), 50 + k % 9,
            hb_demo.pick(first_names, k, 78) || ' ' || hb_demo.pick(last_names, k, 79), '(555) 011-' || lpad((k % 10000)::text, 4, '0'),
            'adjuster' || (k % 9) || '@example.com', hb_demo.pick(damages, k, 80), v_today - make_interval(days => 20 + k % 40),
            v_today - make_interval(days => 30 + k % 40), v_today - make_interval(days => 18 + k % 30),
            v_today - make_interval(days => 15 + k % 30), 'p1.jpg');
  end loop;
  insert into pl_auction_inventory (auction_id, inventory_id, sale_line_id, seq_order, run_number, willcall, willcall_choice,
                                    bid_amount, sale_amount, bid_paid, is_sold, is_paid, buyer_id, buyer_fee, biduserid,
                                    bidaliasid, bidcurbid, bidmaxbid, counter_offer_amount)
  select i.auction_id, i.id, 1 + i.id % 3, i.id % 500, lpad((i.id % 900 + 100)::text, 3, '0'),
         case when a.the_date < v_now then (array['No', 'Yes', 'Called', 'No'])[1 + i.id % 4] end,
         case when a.the_date < v_now and i.id % 4 = 2 then (array['Confirm', 'Counter', 'Declined', 'Accepted'])[1 + i.id % 7 % 4] end,
         b.bid, case when a.the_date < v_now and i.id % 3 = 0 then b.bid end,
         case when a.the_date < v_now and i.id % 3 = 0 then b.bid end,
         case when a.the_date < v_now and i.id % 3 = 0 then 1 end,
         case when a.the_date < v_now and i.id % 6 = 0 then 1 end,
         case when a.the_date < v_now and i.id % 3 = 0 then case when i.id % 2 = 0 then i.pool_id else 4 + i.id % 2 end end,
         case when a.the_date < v_now and i.id % 3 = 0 then round(b.bid * 0.08) end,
         case when i.id % 2 = 0 then i.pool_id else 4 + i.id % 2 end,
         case when i.id % 2 = 0 then 11001 + (i.id * 7) % n_buyers end, b.bid,
         case when i.id % 4 = 0 then b.bid + 300 end,
         case when i.id % 4 = 2 and a.the_date < v_now then b.bid + 200 end
    from pl_inventory i join pl_auction a on a.id = i.auction_id
   cross join lateral (select round(i.minimum_bid * 1.2 + (i.id % 40) * 25, -1) as bid) b;
  update pl_inventory i set sale_date = a.the_date + interval '2 hours', paid_date = case when ai.is_paid = 1 then a.the_date + interval '2 days' end
    from pl_auction_inventory ai join pl_auction a on a.id = ai.auction_id
   where ai.inventory_id = i.id and ai.is_sold = 1;
  insert into pl_bid_history (inventory_id, auction_id, bid_datetime, bidder_id, bidder_alias_id, bid_amt, bid_max, wasautobid, waslosingbid, log_msg)
  select ai.inventory_id, ai.auction_id, a.the_date - make_interval(hours => 3 - s), ai.biduserid,
         case when s = 2 then ai.bidaliasid else ai.biduserid end, ai.bidcurbid - (2 - s) * 50, ai.bidmaxbid, 0,
         case when s = 2 then 0 else 1 end, null
    from pl_auction_inventory ai join pl_auction a on a.id = ai.auction_id cross join generate_series(1, 2) s;
  insert into pl_auction_registration (auction_id, buyer_id, paddle_num, checkin_date)
  select distinct ai.auction_id, ai.buyer_id, 100 + ai.buyer_id, a.the_date - interval '1 hour'
    from pl_auction_inventory ai join pl_auction a on a.id = ai.auction_id where ai.buyer_id is not null;
  insert into pl_inventory_comment (assignment_id, user_id, added_date, username, cmts, private)
  select id, 904, created_date + interval '1 day', 'Riley Carter', 'Checked in at the yard', 0 from pl_inventory where id % 5 = 0;

  -- Virtual bidding customers.
  insert into vb_billing (companyname, firstname, lastname, address1, city, statecode, zip, phone, email, from_pools,
                          dentered, dbilled, dpaid, nameoncard, cc_type, cc_num, cc_exp_month, cc_exp_year, locked_out,
                          amt_billed, buyer_type, login_pl_alias_id)
  select u.organization, u.firstname, u.lastname, u.billingaddress, u.billingcity, u.billingstatecode, u.billingzipcode,
         u.billingphone, u.email, case when u.userid % 2 = 0 then 'Gulf Coast' else 'Midwest' end,
         u.datecreated, case when u.userid % 3 = 0 then v_today - interval '30 days' end,
         case when u.userid % 3 = 0 then v_today - interval '28 days' end, u.firstname || ' ' || u.lastname,
         (array['VISA', 'Master Card', 'American Express', 'Discovery'])[1 + u.userid % 4],
         '4111111111' || lpad((u.userid % 1000000)::text, 6, '0'), lpad((1 + u.userid % 12)::text, 2, '0'),
         (2027 + u.userid % 4)::text, case when u.userid % 13 = 0 then 1 else 0 end, 199,
         case when u.userid % 2 = 0 then 1 else 0 end, case when u.userid % 2 = 0 then u.userid end
    from users u where u.accesstype = 'Buyer' and u.userid > 11000 and u.userid % 8 = 0;
  insert into vb_billing_item (billing_id, pl_orgbox_id, pl_alias_id, bid_for_desc, dcreated, dpaid, dexpire, item_charge,
                               item_renewal_charge, enabled, approval_status, approval_comments)
  select b.id, p.p, case when b.buyer_type = 1 then b.login_pl_alias_id else p.p end, 'Bidding in pool ' || p.p,
         b.dentered, b.dpaid, b.dpaid + interval '365 days', 99, 79, case when (b.id + p.p) % 3 = 0 then 0 else 1 end,
         1 + (b.id + p.p) % 3, case when (b.id + p.p) % 3 = 2 then 'Missing dealer license' end
    from vb_billing b cross join (values (1), (2)) p(p);
  insert into vb_billing_cmt (billing_id, added_date, usernameid, username, cmts)
  select id, dentered + interval '1 day', 904, 'Riley Carter', 'Customer set up for virtual bidding' from vb_billing;
  insert into vb_connected (alias_id, connectdate)
  select login_pl_alias_id, v_today - make_interval(days => (login_pl_alias_id % 20)::int)
    from vb_billing where login_pl_alias_id is not null;

  perform setval('seq_users', 11000 + n_buyers + 1);
  perform setval('seq_pl_inventory', 700000 + n_pool + 1);
  perform setval('seq_pool', 1000);
  alter table cars enable trigger cars_translog;
end $$;
