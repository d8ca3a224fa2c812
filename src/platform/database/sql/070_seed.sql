-- Reference data every database starts with: the application, domains, roles, canned texts, lookups,
-- states and ZIP places, transport prices, printer usages and notification templates.

insert into apps (id, appname, description, exename) values
  (1, 'Haulbook', 'Back-office client', 'haulbook'),
  (2, 'HaulbookWeb', 'Web site administration', 'haulbook-web');

-- Domain 2 is the business itself (login domain MAIN); 4 is the rental-fleet customer; 199 records title labels by hand.
insert into domain (domainid, shortname, name, pool_ids, login_domainid) values
  (1, 'SYSTEM', 'system.haulbook.test', null, 2),
  (2, 'MAIN', 'www.haulbook.test', '2,3,4,5,6,7,8', 2),
  (3, 'PRAIRIEINS', 'prairie-mutual.haulbook.test', '3', 3),
  (4, 'RENTFLEET', 'fleet-returns.haulbook.test', '4', 4),
  (5, 'DEALERNET', 'dealer-network.haulbook.test', '5', 5),
  (6, 'COASTPOOL', 'coast-pool.haulbook.test', '6', 6),
  (7, 'HARBORBANK', 'harbor-credit.haulbook.test', '7', 7),
  (8, 'SUMMITINS', 'summit-casualty.haulbook.test', '8', 8),
  (199, 'LABELS', 'labels.haulbook.test', null, 2);

insert into owner (name) values
  ('Prairie Mutual Insurance'), ('Prairie Mutual - Commercial Lines'), ('Fleet Returns Inc.'), ('Dealer Network Wholesale'),
  ('Coast Salvage Pool'), ('Harbor Credit Union'), ('Summit Casualty Co.'), ('Summit Casualty - Auto Physical Damage'),
  ('Haulbook Direct');
insert into domainbilling (domainid, name) values
  (2, 'Haulbook Direct'), (3, 'Prairie Mutual Insurance'), (3, 'Prairie Mutual - Commercial Lines'),
  (4, 'Fleet Returns Inc.'), (5, 'Dealer Network Wholesale'), (6, 'Coast Salvage Pool'), (7, 'Harbor Credit Union'),
  (8, 'Summit Casualty Co.'), (8, 'Summit Casualty - Auto Physical Damage');

-- Roles of the client application; the administrator sees all fifteen tabs.
insert into app_roles (id, appid, role, tabs, external, description) values
  (101, 1, 'Admin', ' Summary , Locate , Bidnest Locate , QA , Pre-Sale , Live , UnAwarded , UnPaid , Needs Release, Need Transport , Awaiting Title , Arbitration , Watch , Users , VB ', 0, 'Administrators: every tab and every action'),
  (102, 1, 'Sales', ' Summary , Locate , QA , Pre-Sale , Live , UnAwarded , Watch , Users ', 0, 'Auction desk'),
  (103, 1, 'Accounting', ' Summary , Locate , UnPaid , Needs Release, Awaiting Title , Arbitration , Watch , Users ', 0, 'Payments, releases and titles'),
  (104, 1, 'Transport', ' Locate , Need Transport , Awaiting Title , Watch ', 0, 'Dispatch'),
  (105, 1, 'Pool', ' Summary , Bidnest Locate , Locate , VB , Users ', 0, 'Pool auctions and virtual bidding'),
  (106, 1, 'Seller', ' Locate , QA , Pre-Sale , Live , UnAwarded ', 1, 'Outside sellers: their own vehicles');
insert into app_subroles (id, role, parent_role, external) values
  (111, 'Sales Lead', 102, 0),
  (112, 'Seller Supervisor', 106, 1);
-- A few restrictions so that the security screens have something to show.
insert into app_security (id, appid, userid, form, control, value, formmode) values
  (0, 1, 102, 'frmChildCarData', 'actUnAward', 1, 0),
  (0, 1, 104, 'frmChildCarData', 'actNoSale', 2, 0),
  (0, 1, 106, 'frmChildCarData', 'actAssignToBuyer', 2, 0),
  (0, 1, 106, 'frmEditCar', 'edtLotReservePrice', 1, 1);
select setval('seq_app_ids', 1000);

-- Canned texts: 2 = e-mail addresses of a domain, 3 = vehicle comments, 4 = user comments, 10 = QA states, 33 = vehicle types.
insert into cw_string (stringtype, skey, sdesc, svalue) values
  (2, 2, 'Title desk', 'titles@haulbook.test'),
  (2, 2, 'Accounting', 'accounting@haulbook.test'),
  (2, 3, 'Claims office', 'claims@prairie-mutual.haulbook.test'),
  (2, 4, 'Fleet returns', 'returns@fleet-returns.haulbook.test'),
  (2, 5, 'Wholesale desk', 'desk@dealer-network.haulbook.test'),
  (2, 6, 'Pool office', 'office@coast-pool.haulbook.test'),
  (2, 7, 'Recovery', 'recovery@harbor-credit.haulbook.test'),
  (2, 8, 'Total loss unit', 'totalloss@summit-casualty.haulbook.test'),
  (3, null, 'Called buyer', 'Called buyer, left message about payment.'),
  (3, null, 'Title requested', 'Requested title from seller.'),
  (3, null, 'Keys missing', 'Keys are missing; buyer informed.'),
  (3, null, 'Photos updated', 'New photos uploaded.'),
  (3, null, 'Transport scheduled', 'Transport scheduled with carrier.'),
  (3, null, 'Buyer picked up', 'Buyer picked up the vehicle at the yard.'),
  (4, null, 'Welcome call', 'Welcome call made; explained bidding rules.'),
  (4, null, 'License expired', 'Dealer license expired; asked for a new copy.'),
  (4, null, 'Late payment', 'Reminded buyer of late payment.'),
  (4, null, 'Deposit received', 'Deposit received.'),
  (10, null, 'Unspecified', '0'),
  (10, null, 'Needs QA', '1'),
  (10, null, 'Passed QA', '2'),
  (10, null, 'Failed', '3'),
  (10, null, 'Photos Only', '4'),
  (10, null, 'Data Only', '5'),
  (10, null, 'Review Only', '6'),
  (10, null, 'Hold', '7'),
  (33, 1, 'Rebuildable', 'Rebuildable'),
  (33, 2, 'Parts Only', 'Parts Only'),
  (33, 3, 'Miscellaneous', 'Miscellaneous');

insert into cw_partslist (stext, stringtype) values
  ('Front bumper', 1), ('Hood', 1), ('Radiator support', 1), ('Left front fender', 1), ('Windshield', 1),
  ('Airbag module', 1), ('Rear bumper', 1), ('Trunk lid', 1),
  ('Catalytic converter', 2), ('Battery', 2), ('Radio', 2), ('Wheels and tires', 2), ('Keys', 2),
  ('Runs and drives', 3), ('Starts, does not drive', 3), ('Flood water line visible', 3), ('Interior burned', 3);

insert into transactiontype (transactiontype, transactiondesc) values
  (1, 'Vehicle entered'), (2, 'Auction started'), (3, 'Bid placed'), (4, 'Vehicle awarded'), (5, 'Invoice sent'),
  (6, 'Payment received'), (7, 'Vehicle released'), (8, 'Transport assigned'), (9, 'Title received'),
  (10, 'Title sent'), (11, 'Auction reset'), (12, 'Vehicle un-awarded'),
  (100, 'Page view'), (101, 'Search'), (109, 'Login');

insert into sellertype (sellertypeid, name) values
  (1, 'Insurance'), (2, 'Rental'), (3, 'Bank'), (4, 'Fleet'), (5, 'Charity'), (6, 'Dealer'), (7, 'Individual');
insert into dealertype (dealertypeid, dealertypedesc) values
  (1, 'Dismantler'), (2, 'Rebuilder'), (3, 'Used car dealer'), (4, 'Exporter'), (5, 'Scrap processor'), (6, 'Public');

insert into carmake (makeid, name) values
  (1, 'Ford'), (2, 'Chevrolet'), (3, 'Toyota'), (4, 'Honda'), (5, 'Nissan'), (6, 'Dodge'), (7, 'Jeep'),
  (8, 'Hyundai'), (9, 'Kia'), (10, 'Subaru'), (11, 'Volkswagen'), (12, 'BMW'), (13, 'Mazda'), (14, 'GMC');
insert into carmodel (makeid, name) values
  (1, 'F-150'), (1, 'Escape'), (1, 'Fusion'), (1, 'Explorer'), (2, 'Silverado 1500'), (2, 'Malibu'), (2, 'Equinox'),
  (3, 'Camry'), (3, 'Corolla'), (3, 'RAV4'), (3, 'Tacoma'), (4, 'Accord'), (4, 'Civic'), (4, 'CR-V'),
  (5, 'Altima'), (5, 'Rogue'), (5, 'Sentra'), (6, 'Charger'), (6, 'Grand Caravan'), (6, 'Durango'),
  (7, 'Grand Cherokee'), (7, 'Wrangler'), (7, 'Cherokee'), (8, 'Elantra'), (8, 'Sonata'), (8, 'Tucson'),
  (9, 'Optima'), (9, 'Sorento'), (9, 'Soul'), (10, 'Outback'), (10, 'Forester'), (10, 'Impreza'),
  (11, 'Jetta'), (11, 'Passat'), (11, 'Tiguan'), (12, '328i'), (12, 'X5'), (12, '528i'),
  (13, 'Mazda3'), (13, 'CX-5'), (13, 'Mazda6'), (14, 'Sierra 1500'), (14, 'Acadia'), (14, 'Terrain');
insert into cartype (typeid, name, pricepermile) values
  (1, 'Automobile', 1.10), (2, 'Pickup', 1.25), (3, 'SUV', 1.20), (4, 'Van', 1.25), (5, 'Motorcycle', 0.90),
  (6, 'Heavy Truck', 2.40), (7, 'Trailer', 1.60), (8, 'Boat', 1.90);
insert into carengine (name) values ('4 Cyl 1.8L'), ('4 Cyl 2.0L'), ('4 Cyl 2.5L'), ('V6 3.5L'), ('V6 3.6L'), ('V8 5.0L'), ('V8 5.3L'), ('Hybrid 2.5L'), ('Electric');
insert into cartransmission (name) values ('Automatic'), ('Manual'), ('CVT'), ('Dual Clutch');
insert into carstyle (name) values ('4 Door Sedan'), ('2 Door Coupe'), ('Crew Cab'), ('Extended Cab'), ('Sport Utility'), ('Hatchback'), ('Minivan'), ('Wagon');
insert into carinterior (name) values ('Cloth'), ('Leather'), ('Vinyl'), ('Leatherette');
insert into carcolor (name) values ('Black'), ('White'), ('Silver'), ('Gray'), ('Red'), ('Blue'), ('Green'), ('Brown'), ('Gold'), ('Maroon');
insert into cardamage (damageid, name) values
  (1, 'Front End'), (2, 'Rear End'), (3, 'Side'), (4, 'Rollover'), (5, 'Flood'), (6, 'Fire'), (7, 'Hail'),
  (8, 'Mechanical'), (9, 'Vandalism'), (10, 'Theft Recovery'), (11, 'Minor Dents/Scratches'), (12, 'All Over');

-- States with an approximate centre (for transport estimates).
create table hb_state_centre (abbreviation varchar(2) primary key, lat numeric, lon numeric);
insert into state (abbreviation, state) values
  ('AL','Alabama'),('AK','Alaska'),('AZ','Arizona'),('AR','Arkansas'),('CA','California'),('CO','Colorado'),
  ('CT','Connecticut'),('DE','Delaware'),('DC','District of Columbia'),('FL','Florida'),('GA','Georgia'),('HI','Hawaii'),
  ('ID','Idaho'),('IL','Illinois'),('IN','Indiana'),('IA','Iowa'),('KS','Kansas'),('KY','Kentucky'),('LA','Louisiana'),
  ('ME','Maine'),('MD','Maryland'),('MA','Massachusetts'),('MI','Michigan'),('MN','Minnesota'),('MS','Mississippi'),
  ('MO','Missouri'),('MT','Montana'),('NE','Nebraska'),('NV','Nevada'),('NH','New Hampshire'),('NJ','New Jersey'),
  ('NM','New Mexico'),('NY','New York'),('NC','North Carolina'),('ND','North Dakota'),('OH','Ohio'),('OK','Oklahoma'),
  ('OR','Oregon'),('PA','Pennsylvania'),('RI','Rhode Island'),('SC','South Carolina'),('SD','South Dakota'),
  ('TN','Tennessee'),('TX','Texas'),('UT','Utah'),('VT','Vermont'),('VA','Virginia'),('WA','Washington'),
  ('WV','West Virginia'),('WI','Wisconsin'),('WY','Wyoming');
insert into hb_state_centre values
  ('AL',32.8,-86.8),('AK',61.4,-152.3),('AZ',34.2,-111.7),('AR',34.9,-92.4),('CA',37.2,-119.5),('CO',39.0,-105.5),
  ('CT',41.6,-72.7),('DE',39.0,-75.5),('DC',38.9,-77.0),('FL',28.6,-82.4),('GA',32.7,-83.4),('HI',20.8,-156.3),
  ('ID',44.4,-114.6),('IL',40.0,-89.2),('IN',39.9,-86.3),('IA',42.1,-93.5),('KS',38.5,-98.4),('KY',37.5,-85.3),
  ('LA',31.1,-92.0),('ME',45.4,-69.2),('MD',39.0,-76.8),('MA',42.3,-71.8),('MI',44.3,-85.4),('MN',46.3,-94.3),
  ('MS',32.7,-89.7),('MO',38.4,-92.5),('MT',47.0,-109.6),('NE',41.5,-99.8),('NV',39.3,-116.6),('NH',43.7,-71.6),
  ('NJ',40.2,-74.7),('NM',34.4,-106.1),('NY',42.9,-75.5),('NC',35.6,-79.4),('ND',47.5,-100.5),('OH',40.3,-82.8),
  ('OK',35.6,-97.5),('OR',43.9,-120.6),('PA',40.9,-77.8),('RI',41.7,-71.5),('SC',33.9,-80.9),('SD',44.4,-100.2),
  ('TN',35.9,-86.4),('TX',31.5,-99.3),('UT',39.3,-111.7),('VT',44.1,-72.7),('VA',37.5,-78.9),('WA',47.4,-120.5),
  ('WV',38.6,-80.6),('WI',44.6,-89.9),('WY',43.0,-107.6);

-- Straight-line miles between two points.
create function hb_miles(lat1 numeric, lon1 numeric, lat2 numeric, lon2 numeric) returns numeric language sql immutable as $$
  select round((3959 * acos(least(1.0, greatest(-1.0,
           sin(radians(lat1)) * sin(radians(lat2)) + cos(radians(lat1)) * cos(radians(lat2)) * cos(radians(lon2 - lon1))))))::numeric, 0)
$$;

-- A price per state pair: a loading charge plus a rate per road mile (road = 1.2 x straight line).
insert into transport_cost (from_state, to_state, amount)
select a.abbreviation, b.abbreviation, round((150 + 0.55 * 1.2 * hb_miles(a.lat, a.lon, b.lat, b.lon)) / 5) * 5
  from hb_state_centre a cross join hb_state_centre b;

insert into locate (zip, city_name, county, state, latitude, longitude) values
  ('35203','Birmingham','Jefferson','AL',33.52,-86.81),('99501','Anchorage','Anchorage','AK',61.22,-149.90),
  ('85004','Phoenix','Maricopa','AZ',33.45,-112.07),('85701','Tucson','Pima','AZ',32.22,-110.97),
  ('72201','Little Rock','Pulaski','AR',34.75,-92.29),('90012','Los Angeles','Los Angeles','CA',34.05,-118.24),
  ('94103','San Francisco','San Francisco','CA',37.77,-122.42),('95814','Sacramento','Sacramento','CA',38.58,-121.49),
  ('92101','San Diego','San Diego','CA',32.72,-117.16),('93721','Fresno','Fresno','CA',36.74,-119.79),
  ('80202','Denver','Denver','CO',39.74,-104.99),('80903','Colorado Springs','El Paso','CO',38.83,-104.82),
  ('06103','Hartford','Hartford','CT',41.76,-72.67),('19801','Wilmington','New Castle','DE',39.74,-75.55),
  ('20001','Washington','District of Columbia','DC',38.90,-77.02),('33101','Miami','Miami-Dade','FL',25.77,-80.19),
  ('32801','Orlando','Orange','FL',28.54,-81.38),('33602','Tampa','Hillsborough','FL',27.95,-82.46),
  ('32202','Jacksonville','Duval','FL',30.33,-81.66),('30303','Atlanta','Fulton','GA',33.75,-84.39),
  ('31401','Savannah','Chatham','GA',32.08,-81.09),('96813','Honolulu','Honolulu','HI',21.31,-157.86),
  ('83702','Boise','Ada','ID',43.62,-116.20),('60601','Chicago','Cook','IL',41.88,-87.63),
  ('62701','Springfield','Sangamon','IL',39.80,-89.65),('46204','Indianapolis','Marion','IN',39.77,-86.16),
  ('50309','Des Moines','Polk','IA',41.59,-93.62),('67202','Wichita','Sedgwick','KS',37.69,-97.34),
  ('40202','Louisville','Jefferson','KY',38.25,-85.76),('70112','New Orleans','Orleans','LA',29.95,-90.07),
  ('70801','Baton Rouge','East Baton Rouge','LA',30.45,-91.19),('04101','Portland','Cumberland','ME',43.66,-70.26),
  ('21201','Baltimore','Baltimore City','MD',39.29,-76.61),('02108','Boston','Suffolk','MA',42.36,-71.06),
  ('48226','Detroit','Wayne','MI',42.33,-83.05),('49503','Grand Rapids','Kent','MI',42.96,-85.67),
  ('55401','Minneapolis','Hennepin','MN',44.98,-93.27),('39201','Jackson','Hinds','MS',32.30,-90.18),
  ('64105','Kansas City','Jackson','MO',39.10,-94.58),('63101','St. Louis','St. Louis City','MO',38.63,-90.19),
  ('59101','Billings','Yellowstone','MT',45.78,-108.50),('68102','Omaha','Douglas','NE',41.26,-95.94),
  ('89101','Las Vegas','Clark','NV',36.17,-115.14),('89501','Reno','Washoe','NV',39.53,-119.81),
  ('03101','Manchester','Hillsborough','NH',42.99,-71.46),('07102','Newark','Essex','NJ',40.74,-74.17),
  ('87102','Albuquerque','Bernalillo','NM',35.08,-106.65),('10001','New York','New York','NY',40.75,-73.99),
  ('14202','Buffalo','Erie','NY',42.89,-78.88),('12207','Albany','Albany','NY',42.65,-73.75),
  ('28202','Charlotte','Mecklenburg','NC',35.23,-80.84),('27601','Raleigh','Wake','NC',35.78,-78.64),
  ('58102','Fargo','Cass','ND',46.88,-96.79),('43215','Columbus','Franklin','OH',39.96,-83.00),
  ('44113','Cleveland','Cuyahoga','OH',41.50,-81.69),('45202','Cincinnati','Hamilton','OH',39.10,-84.51),
  ('73102','Oklahoma City','Oklahoma','OK',35.47,-97.52),('74103','Tulsa','Tulsa','OK',36.15,-95.99),
  ('97204','Portland','Multnomah','OR',45.52,-122.68),('19103','Philadelphia','Philadelphia','PA',39.95,-75.17),
  ('15222','Pittsburgh','Allegheny','PA',40.44,-80.00),('02903','Providence','Providence','RI',41.82,-71.41),
  ('29201','Columbia','Richland','SC',34.00,-81.03),('57104','Sioux Falls','Minnehaha','SD',43.55,-96.73),
  ('37203','Nashville','Davidson','TN',36.16,-86.78),('38103','Memphis','Shelby','TN',35.15,-90.05),
  ('75201','Dallas','Dallas','TX',32.78,-96.80),('77002','Houston','Harris','TX',29.76,-95.37),
  ('78205','San Antonio','Bexar','TX',29.42,-98.49),('78701','Austin','Travis','TX',30.27,-97.74),
  ('79901','El Paso','El Paso','TX',31.76,-106.49),('76102','Fort Worth','Tarrant','TX',32.76,-97.33),
  ('84101','Salt Lake City','Salt Lake','UT',40.76,-111.89),('05401','Burlington','Chittenden','VT',44.48,-73.21),
  ('23219','Richmond','Richmond City','VA',37.54,-77.44),('23510','Norfolk','Norfolk City','VA',36.85,-76.29),
  ('98101','Seattle','King','WA',47.61,-122.33),('99201','Spokane','Spokane','WA',47.66,-117.43),
  ('25301','Charleston','Kanawha','WV',38.35,-81.63),('53202','Milwaukee','Milwaukee','WI',43.04,-87.91),
  ('82001','Cheyenne','Laramie','WY',41.14,-104.82);

insert into app_printers (appid, printerusage, required, trayselect, sortorder) values
  (1, 'DefaultReport', 1, 0, 1), (1, 'LabelPrinter', 0, 0, 2), (1, 'CarStickers', 0, 1, 3),
  (1, 'FedEx_Label', 0, 0, 4), (1, 'Card_Printer', 0, 0, 5), (1, 'Paper_Badge', 0, 1, 6);
insert into app_domain_printers (appid, domain, printerusage, printername, trayname, traycode) values
  (1, 'MAIN', 'DefaultReport', 'Office-Laser', 'Automatically Select', 15),
  (1, 'MAIN', 'LabelPrinter', 'Label-Thermal', null, null);

insert into web_content (domainid, pagename, filename, contentstring) values
  (2, 'About', 'about.html', '<h1>About us</h1><p>Salvage vehicles sold online, every day.</p>'),
  (2, 'Contact', 'contact.html', '<p>Call (555) 010-2000 or write to info@haulbook.test.</p>'),
  (3, 'Welcome', 'welcome.html', '<p>Vehicles offered by Prairie Mutual Insurance.</p>');

insert into cw_not_template (user_code, event_key, car_domainid, sdesc, stoaddress, sfromaddress, sreturnaddress, ssubj, sbody, ssql) values
  ('BUYER', '21', 0, 'Unpaid vehicle reminder', '{EMAIL}', 'accounting@haulbook.test', 'accounting@haulbook.test',
   'Payment reminder for {SHORTNAME}',
   'Dear {SHORTNAME},' || chr(13) || chr(10) || chr(13) || chr(10) || 'our records show an unpaid vehicle sold to you by {OWNER}. Please arrange payment today.' || chr(13) || chr(10) || chr(13) || chr(10) || 'Accounting',
   null),
  ('USER', '85', 0, 'Fax to a user', null, 'office@haulbook.test', 'office@haulbook.test', 'Message for {ORGANIZATION}',
   'To: {FIRSTNAME} {LASTNAME}, {ORGANIZATION}' || chr(13) || chr(10) || 'Fax: {BILLINGFAX}', null),
  ('USER', '89', 0, 'E-mail to a user', '{EMAIL_USER}', 'office@haulbook.test', 'office@haulbook.test', 'Your Haulbook account {USERNAME}',
   'Dear {FIRSTNAME} {LASTNAME},' || chr(13) || chr(10) || chr(13) || chr(10) || chr(13) || chr(10) || 'Regards', null),
  ('USER', '91', 0, 'Account approved', '{EMAIL_USER}', 'office@haulbook.test', 'office@haulbook.test', 'Your account is approved',
   'Dear {FIRSTNAME},' || chr(13) || chr(10) || 'your account {USERNAME} is approved. Your password: {PASSWORD}', null),
  ('BUYER', '40', 0, 'Similar vehicle', '{EMAIL}', 'sales@haulbook.test', 'sales@haulbook.test', '{YEAR} {MAKE} {MODEL} available',
   'A vehicle like the ones you bought is for sale: {YEAR} {MAKE} {MODEL} {SERIES} {STYLE}, located in {LOCATION_CITY}, {LOCATION_STATECODE}.',
   'select * from cars where carid = :carid'),
  ('BUYER', '40N', 0, 'Similar vehicle (inactive buyer)', '{EMAIL}', 'sales@haulbook.test', 'sales@haulbook.test', 'We miss you: {YEAR} {MAKE} {MODEL}',
   'It has been a while. A {YEAR} {MAKE} {MODEL} is for sale in {LOCATION_CITY}.', 'select * from cars where carid = :carid'),
  ('POOL', '45', 0, 'Similar pool vehicle', '{EMAIL}', 'pool@haulbook.test', 'pool@haulbook.test', 'Pool vehicle {YEAR} {MAKE} {MODEL}',
   'A pool vehicle like the ones you bought: {YEAR} {MAKE} {MODEL}, yard {YARD_CITY}.', 'select * from pl_inventory where id = :carid'),
  ('POOL', '45N', 0, 'Similar pool vehicle (inactive buyer)', '{EMAIL}', 'pool@haulbook.test', 'pool@haulbook.test', 'Pool vehicle {YEAR} {MAKE} {MODEL}',
   'Come back and bid: {YEAR} {MAKE} {MODEL}, yard {YARD_CITY}.', 'select * from pl_inventory where id = :carid');

insert into car_buyer_fee_schedule (id, domain_id, name) values (1, 2, 'Standard buyer fees'), (2, 2, 'Dealer buyer fees');
insert into car_buyer_fee_schedule_details (schedule_id, min_amount, max_amount, fee, vehicle_type)
select s.id, b.lo, b.hi, round(b.fee * case s.id when 2 then 0.8 else 1 end * case t.t when 2 then 0.9 when 3 then 1.1 else 1 end, 3), t.t
  from car_buyer_fee_schedule s
 cross join (values (0, 499.99, 75), (500, 999.99, 125), (1000, 2999.99, 225), (3000, 4999.99, 325),
                    (5000, 9999.99, 450), (10000, 999999, 600)) b(lo, hi, fee)
 cross join (values (1), (2), (3)) t(t);
select setval('seq_car_buyer_fee_schedule', 10);
